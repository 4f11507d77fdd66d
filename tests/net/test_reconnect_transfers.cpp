// The server connection cut while logged in, with reconnect on: the program connects and logs
// in again by itself, and a download that was waiting for the server's answer goes on.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "net/connection.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/scripted_peer.h"
#include "support/scripted_server.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

TEST(ServerCut, ReconnectsLogsInAndThePendingDownloadGoesOn) {
    AppFixture f;
    ScriptedServer server;
    set_field(f.app.settings.user_name, "me");
    // The stored password is scrambled, yet the login payload checked after the reconnect carries
    // it plain.
    set_field(f.app.settings.password, scramble_text("secret"));
    set_field(f.app.settings.incoming_path, f.home.str() + "/.ph/quavern/in/");
    f.app.settings.reconnect = 1;
    // One step moves the client connection, the transfer queue and the scripted server in turn, so
    // each run_until round lets each side answer the other.
    auto step = [&] {
        connection_step(f.app);
        run_transfers(f.app, true);
        server.poll();
    };
    request_connect(f.app, "127.0.0.1", server.port(), kind_server);
    ASSERT_TRUE(run_until([&] { return server.has_frame(2); }, step));
    // An empty type 3 frame in answer to the type 2 frame is enough to reach nap_logged_in.
    server.send_frame(3, "");
    ASSERT_TRUE(run_until([&] { return f.app.nap.state == nap_logged_in; }, step));

    auto result = std::make_unique<SearchResult>();
    result->filename = "music\\Song.mp3";
    result->size = 3000;
    result->user = "alice";
    f.app.search.results.push_back(std::move(result));
    request_download(f.app, DownloadSource::search, 0);
    ASSERT_TRUE(run_until([&] { return server.has_frame(203); }, step));

    // The accepted count taken before the cut makes the wait hold out for a new connection. The
    // first login's type 2 frame would otherwise already satisfy has_frame(2).
    int accepted = server.accepted();
    server.close_client();
    ASSERT_TRUE(
        run_until([&] { return server.accepted() > accepted && server.has_frame(2); }, step));
    // The login payload starts with the user name and the unscrambled password, then a space.
    EXPECT_EQ(server.frames()[0].payload.substr(0, 10), "me secret ");
    server.send_frame(3, "");
    ASSERT_TRUE(run_until([&] { return f.app.nap.state == nap_logged_in; }, step));

    // The row asks the new connection once its request interval has passed.
    ASSERT_EQ(f.app.transfers.slots.size(), 1u);
    EXPECT_EQ(f.app.transfers.slots[0]->state, TransferState::pending);
    // The row outlived the reconnect as pending, and it asks again only after 16 seconds on the
    // test clock.
    f.clock.advance(16);
    ASSERT_TRUE(run_until([&] { return server.has_frame(203); }, step));

    std::string data(3000, 'q');
    PeerScript script;
    script.data = data;
    ScriptedPeer peer(script);
    // The answer names the scripted peer's port, so the download connects to that peer.
    server.send_frame(204, "alice 16777343 " + std::to_string(peer.port()) +
                               " \"music\\Song.mp3\" md5 8");
    // A reference to slot 0, read again on every round of run_until.
    const TransferRecord& row = *f.app.transfers.slots[0];
    ASSERT_TRUE(run_until([&] { return row.state == TransferState::done; }, step));
    EXPECT_EQ(row.error, 0);
    EXPECT_EQ(read_bytes(row.local_path), data);
}

} // namespace
