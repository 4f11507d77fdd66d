// Telling the server what we share: every file after the login as the outgoing queue
// drains, and only the difference after a rescan.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/text.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/scripted_server.h"
#include "transfer/shared_index.h"

namespace quavern {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;
using test::Frame;
using test::SocketPeer;
using test::write_bytes;

// The constructor puts the app straight into the connected state with sharing on, and its socket
// set to the program side of the SocketPeer. Every frame the app sends therefore reaches the
// scripted server without a real connect.
struct Announce : ::testing::Test, AppFixture {
    SocketPeer server;
    std::string folder = (home.path / ".ph" / "quavern" / "out").string();

    Announce() {
        set_field(app.settings.user_name, "alice");
        app.settings.share_enabled = 1;
        set_field(app.settings.outgoing_path, folder + "/");
        app.nap.socket = server.program_fd();
        app.nap.state = nap_connected;
    }
    // This feeds the dispatcher an incoming type-3 message with an empty payload, which these
    // tests treat as the login being accepted.
    void log_in() { dispatch_message(app, 0, 3, ""); }
    // No step limit is set here, so each call returns with a finished index.
    void index() {
        start_share_index(app);
        while (app.share.indexing())
            share_step(app);
    }
    std::vector<Frame> frames_of(int type) {
        std::vector<Frame> out;
        for (const Frame& f : server.frames())
            if (f.type == type) out.push_back(f);
        return out;
    }
    // A set drops order and duplicates. Tests that must count frames use frames_of(...).size()
    // instead.
    std::set<std::string> payloads_of(int type) {
        std::set<std::string> out;
        for (const Frame& f : frames_of(type))
            out.insert(f.payload);
        return out;
    }
};

TEST_F(Announce, LoginSharesEveryFileThenTheInformationLineSaysHowMany) {
    fs::create_directories(folder + "/Artist");
    write_bytes(folder + "/Artist/a.txt", "abc");
    write_bytes(folder + "/empty", "");
    index();
    log_in();
    auto frames = server.frames();
    // The check asks for at least one login frame plus the two shared files.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].type, 214); // the login's own messages go first
    EXPECT_EQ(payloads_of(100),
              (std::set<std::string>{
                  "\"C:\\Shared\\Artist\\a.txt\" 900150983cd24fb0d6963f7d28e17f72 3 0 0 0",
                  "\"C:\\Shared\\empty\" d41d8cd98f00b204e9800998ecf8427e 0 0 0 0"}));
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 2 files.");

    // A new session knows nothing of the last one's files.
    log_in();
    EXPECT_EQ(frames_of(100).size(), 4u);
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 2 files.");
}

// The 10000 entries are put into app.share directly, skipping the scan. by_name maps each name to
// its index in files, which is files.size() taken just before the push_back.
TEST_F(Announce, TenThousandFilesWaitForTheServerInsteadOfFillingTheQueue) {
    for (int i = 0; i < 10000; ++i) {
        SharedFile f;
        f.name = "C:\\Shared\\Album " + std::to_string(i / 100) + "\\Track " + std::to_string(i) +
                 " with a rather long name to fill the queue sooner.mp3";
        f.path = folder + "/" + std::to_string(i);
        f.md5 = std::string(32, 'a');
        f.size = 3'000'000 + i;
        f.bitrate = 128, f.frequency = 44100, f.seconds = 180;
        app.share.by_name[f.name] = app.share.files.size();
        app.share.files.push_back(f);
    }
    log_in();
    // The server reads nothing yet: the pump keeps running, the queue stays short.
    for (int i = 0; i < 200; ++i) {
        share_step(app);
        ASSERT_LT(app.nap.outgoing.size(), share_announce_window + 200);
        ASSERT_FALSE(app.nap.outgoing_overflow);
    }
    EXPECT_FALSE(app.share.pending.empty());
    // The information line counts announced files, not indexed ones, so it shows 0 while
    // everything is still pending.
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.");
    // As it reads, the rest follows, each file once.
    std::size_t got = 0;
    // Each round counts the frames received so far, flushes the queue to the server, then lets
    // share_step refill it. run_until ends the loop if 10000 is never reached.
    ASSERT_TRUE(test::run_until([&] { return got == 10000; },
                                [&] {
                                    got = frames_of(100).size();
                                    flush_outgoing(app);
                                    share_step(app);
                                }));
    // Combined with the loop's frame count of 10000, 10000 distinct payloads prove each file went
    // out exactly once.
    EXPECT_EQ(payloads_of(100).size(), 10000u);
    EXPECT_TRUE(app.share.pending.empty());
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 10000 files.");
}

TEST_F(Announce, RescanSendsOnlyWhatWentAndWhatCame) {
    for (const char* name : {"keep", "gone", "grows"})
        write_bytes(folder + "/" + name, name);
    index();
    log_in();
    ASSERT_EQ(frames_of(100).size(), 3u);
    server.received();
    // Frames before this index belong to the login. Only the rescan's frames are collected below.
    std::size_t before = server.frames().size();

    fs::remove(folder + "/gone");
    write_bytes(folder + "/grows", "grows longer");
    write_bytes(folder + "/new", "new");
    index();

    auto frames = server.frames();
    std::vector<std::pair<int, std::string>> sent;
    for (std::size_t i = before; i < frames.size(); ++i)
        sent.push_back({frames[i].type, frames[i].payload.substr(0, frames[i].payload.find(' '))});
    // A multiset ignores order but keeps duplicates. Order is checked separately with at().
    std::multiset<std::pair<int, std::string>> got(sent.begin(), sent.end());
    EXPECT_EQ(got, (std::multiset<std::pair<int, std::string>>{{102, "C:\\Shared\\gone"},
                                                               {102, "C:\\Shared\\grows"},
                                                               {100, "\"C:\\Shared\\grows\""},
                                                               {100, "\"C:\\Shared\\new\""}}));
    // A changed file is withdrawn before it is shared again.
    auto at = [&](int type, const std::string& start) {
        // at() returns the index of the first matching frame, or sent.size() if none matches.
        return std::find(sent.begin(), sent.end(), std::pair{type, start}) - sent.begin();
    };
    EXPECT_LT(at(102, "C:\\Shared\\grows"), at(100, "\"C:\\Shared\\grows\""));
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 3 files.");

    // Nothing changed: nothing sent.
    index();
    EXPECT_EQ(server.frames().size(), frames.size());

    // Sharing turned off: everything goes.
    app.settings.share_enabled = 0;
    start_share_index(app);
    // The 2 earlier withdrawals plus all 3 current files make 5. Turning sharing off withdraws
    // everything inside start_share_index, with no pump steps.
    EXPECT_EQ(frames_of(102).size(), 2u + 3u);
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.");
}

// Unsharing an unknown name sends nothing, so exactly one withdrawal frame is expected.
TEST_F(Announce, AFileTakenOutOfTheIndexIsWithdrawn) {
    write_bytes(folder + "/a", "a");
    write_bytes(folder + "/b", "b");
    index();
    log_in();
    unshare_file(app, "C:\\Shared\\a");
    unshare_file(app, "C:\\Shared\\nothing");
    EXPECT_EQ(find_shared(app.share, "C:\\Shared\\a"), nullptr);
    ASSERT_NE(find_shared(app.share, "C:\\Shared\\b"), nullptr);
    EXPECT_EQ(find_shared(app.share, "C:\\Shared\\b")->path, folder + "/b");
    EXPECT_EQ(frames_of(102), (std::vector<Frame>{{102, "C:\\Shared\\a"}}));
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 1 files.");
}

// Indexing completes, but no share frames leave before a login and the count stays 0.
TEST_F(Announce, NothingIsSentBeforeTheLogin) {
    write_bytes(folder + "/a", "a");
    index();
    EXPECT_TRUE(frames_of(100).empty());
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.");
}

} // namespace
} // namespace quavern
