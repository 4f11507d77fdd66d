/*
 * Tests transfers where the side holding the file makes the connection. In a download from a user
 * the server reports at port 0, that user's client connects to our data port and sends a SEND
 * line. In an upload, a type 501 frame gives us a downloader's address and port to connect to.
 * Pushes builds on UploadRig, whose data port, clock, frames() and drive() loop every test uses.
 * ScriptedPusher plays the firewalled uploader and PushTarget the downloader we connect to. Each
 * exchange is checked by the one-line reply: "1" and an offset, or "1INVALID REQUEST".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "net/dispatch.h"
#include "net/wire.h"
#include "support/download_rig.h"
#include "support/required_tool.h"
#include "support/scripted_pusher.h"
#include "support/socks_proxy.h"
#include "support/upload_rig.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// The remote name with a backslash, quoted in every SEND line and ack payload below.
const std::string song = "music\\Song.mp3";

// The program shares from its data port and downloads from users who cannot take connections.
struct Pushes : ::testing::Test, UploadRig {
    // Auto-resume is on, so a push cut short returns the row to pending and asks the server again.
    Pushes() { app.settings.auto_resume = 1; }

    TransferRecord& row(int slot = 0) { return *app.transfers.slots.at(std::size_t(slot)); }
    std::string in() const { return home.str() + "/.ph/quavern/in/"; }

    // A search result from `user`, downloaded; the server's 204 says port 0.
    void request_from_firewalled(long long size, const std::string& user = "alice") {
        download_from_search(app, song, size, user, 0);
    }
    // Feeds transfer_download_ack the tokens of an answer naming this user's song at port 0 again,
    // which puts a pending row back to waiting for a push.
    void firewalled_ack(const std::string& user = "alice") {
        transfer_download_ack(app, tokenize(user + " 16777343 0 \"" + song + "\" md5 8"));
    }
    // No space between SEND and the nick: send_line("alice", song, 5000) gives SENDalice
    // "music\Song.mp3" 5000.
    static std::string send_line(const std::string& nick, const std::string& name, long long size) {
        return "SEND" + nick + " \"" + name + "\" " + std::to_string(size);
    }
    std::vector<std::string> payloads(int type) { return test::payloads(frames(), type); }
    // With data_port 0, apply_data_port leaves the program with no port that others can reach,
    // which BothFirewalled relies on.
    void firewall_us() {
        app.settings.data_port = 0;
        apply_data_port(app);
        frames();
    }
    // Built from the current clock, since the row text shows time-dependent columns.
    std::string row_text(int slot = 0) { return transfer_row_text(row(slot), clock.now()); }
};

} // namespace

TEST_F(Pushes, AFirewalledUsersFileArrivesByteExactAndResumesOnTheNextPushAfterADisconnect) {
    const std::string data = pattern_bytes(200'000);
    request_from_firewalled((long long)data.size());
    EXPECT_EQ(payloads(500), std::vector<std::string>{"alice \"" + song + "\""});
    EXPECT_EQ(row().state, TransferState::waiting_push);
    EXPECT_NE(row_text().find("\tWaiting for push\t"), std::string::npos) << row_text();

    // The first push: the request split at every byte, then the peer goes after 70,000 bytes.
    {
        ScriptedPusher peer(port,
                            {send_line("alice", song, (long long)data.size()), 1, data, 70'000});
        // Incomplete, and resumed by itself: Pending again, so the server is asked again.
        ASSERT_TRUE(drive([&] { return row().state == TransferState::pending; }));
        // "10" is the ack with offset 0, because nothing was on disk yet.
        EXPECT_EQ(peer.answer(), "10");
    }
    // After the cut, the row keeps its 70,000 bytes and sends one type 218 frame. The next
    // run_transfers sends one 203, and the ack returns the row to waiting_push.
    EXPECT_EQ(row().received, 70'000);
    EXPECT_EQ(payloads(218).size(), 1u);
    run_transfers(app, true);
    EXPECT_EQ(payloads(203).size(), 1u);
    firewalled_ack();
    ASSERT_EQ(row().state, TransferState::waiting_push);

    ScriptedPusher peer(port, {send_line("alice", song, (long long)data.size()), 0, data});
    ASSERT_TRUE(drive([&] { return row().state == TransferState::done; }));
    // Asked from before the resume point by the overlap, checked against the disk.
    EXPECT_EQ(peer.answer(), "1" + std::to_string(70'000 - resume_overlap));
    EXPECT_EQ(row().error, error_none);
    // All 200,000 bytes match, so the overlap the second push sent again agrees with what the
    // first push wrote.
    EXPECT_EQ(read_bytes(in() + "Song.mp3"), data);
    EXPECT_TRUE(view.has_line("[1] Resuming file "));
}

TEST_F(Pushes, ASendWeDidNotAskForIsRefusedAndTheRowGoesOnWaiting) {
    request_from_firewalled(5000);
    // Each SEND differs from the wanted one in one way; user, name and size must all match in
    // full.
    const std::string requests[] = {
        send_line("alice", "music\\Other.mp3", 5000), // another file
        send_line("bob", song, 5000),                 // another user
        send_line("alice", song, 4999),               // another size
        send_line("alice", song, 50000),              // the size's digits and more
        "SENDalice \"" + song + "\"x",                // not a request
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        // A refused push leaves the row waiting, so the same row meets every following pusher.
        ScriptedPusher peer(port, {request, 0, pattern_bytes(5000)});
        ASSERT_TRUE(drive([&] { return peer.finished(); }));
        EXPECT_EQ(peer.answer(), "1INVALID REQUEST");
        EXPECT_EQ(row().state, TransferState::waiting_push);
    }
    // No refused push created the file.
    EXPECT_FALSE(std::filesystem::exists(in() + "Song.mp3"));
}

TEST_F(Pushes, TheWaitEndsInPendingAfterAMinuteAndCancelWorksWaitingAndDownloading) {
    request_from_firewalled(5000);
    frames();
    // The wait for a push lasts 60 seconds: at 60 the row is still waiting, and at 61 it is
    // pending.
    clock.advance(60);
    run_transfers(app, true);
    EXPECT_EQ(row().state, TransferState::waiting_push);
    clock.advance(1);
    run_transfers(app, true);
    EXPECT_EQ(row().state, TransferState::pending);
    run_transfers(app, true);
    EXPECT_EQ(payloads(203).size(), 1u); // asked again at once

    firewalled_ack();
    // transfer_cancel acts on the row whose id is in selected.
    app.transfers.selected = row().id;
    transfer_cancel(app);
    EXPECT_EQ(row().state, TransferState::done);
    EXPECT_EQ(row().error, error_canceled);
    {
        // A push for a canceled row gets the same refusal as an unasked one.
        ScriptedPusher late(port, {send_line("alice", song, 5000), 0, pattern_bytes(5000)});
        ASSERT_TRUE(drive([&] { return late.finished(); }));
        EXPECT_EQ(late.answer(), "1INVALID REQUEST");
    }

    // After the retry, run_transfers and the ack put the row back to waiting for a push.
    retry_transfer(app, 0);
    run_transfers(app, true);
    firewalled_ack();
    ScriptedPusher peer(port, {send_line("alice", song, 5000), 0, pattern_bytes(5000), 0, true});
    ASSERT_TRUE(drive([&] { return row().state == TransferState::downloading; }));
    // The cancel lands while the row is downloading, before peer.release() lets the pusher go on.
    transfer_cancel(app);
    EXPECT_EQ(row().error, error_canceled);
    peer.release();
    ASSERT_TRUE(drive([&] { return peer.finished(); }));
    // Canceling mid-transfer leaves received at 0 and sends one type 219 frame.
    EXPECT_EQ(row().received, 0);
    EXPECT_EQ(payloads(219).size(), 1u);
}

TEST_F(Pushes, BothFirewalledFailsAtOnceWithoutA500) {
    // With no reachable port on our side and port 0 on the other, neither side can connect. The
    // row ends at once, and no type 500 frame is sent.
    firewall_us();
    request_from_firewalled(5000);
    EXPECT_EQ(row().state, TransferState::done);
    EXPECT_EQ(row().error, error_both_firewalled);
    EXPECT_NE(row_text().find("\tBoth firewalled\t"), std::string::npos) << row_text();
    EXPECT_TRUE(view.has_line("both users are firewalled"));
    EXPECT_TRUE(payloads(500).empty());
}

TEST_F(Pushes, A501MakesUsPushASharedFileFromTheOffsetTheDownloaderAnswers) {
    firewall_us(); // nobody can connect to us: the server has the peer ask for a push
    const std::string data = pattern_bytes(50'000);
    const std::string name = share("Artist/a.mp3", data);
    const std::string line = "me \"" + name + "\" 50000";
    struct Case {
        std::string offset;
        std::size_t piece;
        bool needs_quiet; // digits that could still grow wait for the peer to go quiet
    };
    // "1234" followed by another digit would still be below the 50000-byte size, so it could grow.
    // "30000" followed by any digit would exceed 50000.
    const Case cases[] = {{"0", 0, false}, {"1234", 1, true}, {"30000", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ask("bob", name);
        EXPECT_EQ(payloads(608).size(), 1u);
        // The target reads 4 + line.size() bytes, the "SEND" plus the line, before it answers with
        // the offset.
        PushTarget peer({4 + line.size(), c.offset, c.piece});
        const std::string a501 =
            "bob 16777343 " + std::to_string(peer.port()) + " \"" + name + "\" md5 3";
        // The 501 payload carries the downloader's port, so the upload connects straight to the
        // target.
        dispatch_message(app, int(a501.size()), 501, a501);
        ASSERT_NE(upload(), nullptr);
        if (c.needs_quiet) {
            // While the reply is "1" and digits that could still grow, the upload stays
            // requesting. Half a second on the clock then lets it send.
            ASSERT_TRUE(drive([&] { return upload()->from_peer == "1" + c.offset; }));
            run_transfers(app, true);
            EXPECT_EQ(upload()->state, TransferState::requesting);
            clock.advance(0.5);
        }
        ASSERT_TRUE(drive([&] { return peer.finished(); }));
        EXPECT_EQ(peer.request(), "SEND" + line);
        // Data starts at the offset; for "30000" that is the last 20,000 bytes.
        EXPECT_EQ(peer.data(), data.substr(std::stoul(c.offset)));
        EXPECT_EQ(upload()->state, TransferState::done);
        EXPECT_EQ(upload()->error, error_none);
        const auto sent = frames();
        // Each upload sends exactly one type 220 and one type 221 frame.
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto& f) { return f.type == 220; }),
                  1);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto& f) { return f.type == 221; }),
                  1);
        // Rows are cleared before the next case asks again, so upload() looks at the new upload.
        transfer_clear(app, true);
    }
}

// A downloader answering INVALID REQUEST ends the upload with error_not_found, logs the reply in
// quotes, and no type 220 frame is sent.
TEST_F(Pushes, APushTheDownloaderRefusesEndsTheRow) {
    const std::string name = share("a.mp3", pattern_bytes(1000));
    ask("bob", name);
    PushTarget peer({std::string("SENDme \"" + name + "\" 1000").size(), "INVALID REQUEST"});
    const std::string a501 =
        "bob 16777343 " + std::to_string(peer.port()) + " \"" + name + "\" md5 3";
    dispatch_message(app, int(a501.size()), 501, a501);
    ASSERT_TRUE(drive([&] { return upload()->state == TransferState::done; }));
    EXPECT_EQ(upload()->error, error_not_found);
    EXPECT_TRUE(view.has_line("Bad response from remote: \"INVALID REQUEST\""));
    EXPECT_TRUE(payloads(220).empty());

    // A push nobody accepted and no slot for: nothing is sent.
    app.settings.upload_slots = 0;
    dispatch_message(app, int(a501.size()), 501, a501);
    // With zero upload slots, the 501 creates no second upload.
    EXPECT_EQ(upload(1), nullptr);
}

TEST_F(Pushes, APushGoesThroughTheProxyAsDownloadsDo) {
    QUAVERN_REQUIRE_TOOL(SocksProxy::dante_path);
    std::string why_not;
    auto proxy = SocksProxy::dante(why_not);
    ASSERT_TRUE(proxy) << why_not;
    set_field(app.settings.proxy_host, "127.0.0.1");
    app.settings.proxy_mode = 2;
    app.settings.proxy_port = std::uint32_t(proxy->port());
    const std::string data = pattern_bytes(100'000);
    const std::string name = share("a.mp3", data);
    ask("bob", name);
    const std::string line = "SENDme \"" + name + "\" 100000";
    // The target answers "0", so the whole 100,000 bytes go through the proxy.
    PushTarget peer({line.size(), "0"});
    const std::string a501 =
        "bob 16777343 " + std::to_string(peer.port()) + " \"" + name + "\" md5 3";
    dispatch_message(app, int(a501.size()), 501, a501);
    ASSERT_TRUE(drive([&] { return peer.finished(); }, 10000));
    EXPECT_TRUE(view.has_line("SOCKS: Connecting to SOCKS server 127.0.0.1 (" +
                              std::to_string(proxy->port()) + ")"));
    EXPECT_EQ(peer.request(), line);
    EXPECT_EQ(peer.data(), data);
    EXPECT_EQ(upload()->error, error_none);
}
