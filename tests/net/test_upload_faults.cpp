// What other users may send to the data port that must not be served, and the faults of an
// upload under way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "support/scripted_peer.h"
#include "support/upload_rig.h"
#include "transfer/shared_index.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct UploadFaults : ::testing::Test, UploadRig {
    // The answer to one request sent whole, once the program closed the connection.
    std::string answer(const std::string& request) {
        ScriptedDownloader peer(port, {request});
        EXPECT_TRUE(drive([&] { return peer.finished(); })) << request;
        return peer.received();
    }
};

} // namespace

// Names from a peer never become paths: only the index's names are served, so a name that
// climbs out of the folder, names another folder or is not shared gets nothing of the disk.
TEST_F(UploadFaults, NamesOutsideTheIndexAndRequestsNotAcceptedAreRefused) {
    std::string name = share("Album/a.mp3", "shared bytes");
    write_bytes(home.str() + "/secret.mp3", "secret bytes");
    const std::string outside[] = {
        "C:\\Shared\\..\\secret.mp3", "C:\\Shared\\Album\\..\\..\\secret.mp3",
        home.str() + "/secret.mp3",   "../secret.mp3",
        "C:\\Shared/Album/a.mp3",     "D:\\Shared\\Album\\a.mp3",
        "C:\\Other\\secret.mp3",      "c:\\shared\\album\\a.mp3",
    };
    for (const std::string& n : outside) {
        ask("bob", n);
        EXPECT_EQ(answer(UploadRig::get("bob", n, 0)), "1FILE NOT SHARED") << n;
    }
    // Shared, but not accepted for this user (or not at all), or a request that is none.
    ask("bob", name);
    const std::string refused[] = {
        UploadRig::get("carol", name, 0), UploadRig::get("bob", name, 13), // past the size
        "GETbob \"" + name + "\" 1x",     "SENDbob \"" + name + "\" 12",   "HELLO",
    };
    for (const std::string& r : refused)
        EXPECT_EQ(answer(r), "1INVALID REQUEST") << r;
    EXPECT_TRUE(app.transfers.slots.empty());
    // The grant was not used up by the refusals.
    EXPECT_EQ(answer(UploadRig::get("bob", name, 12)), "112");
}

TEST_F(UploadFaults, AFileChangedOrGoneSinceIndexingLeavesTheIndex) {
    std::string changed = share("changed.mp3", "before"), gone = share("gone.mp3", "here");
    announce_shares(app); // the server knows both: a 102 takes each back
    write_bytes(folder + "changed.mp3", "after, longer");
    std::filesystem::remove(folder + "gone.mp3");
    frames();
    for (const std::string& n : {changed, gone}) {
        ask("bob", n);
        EXPECT_EQ(answer(UploadRig::get("bob", n, 0)), "1FILE NOT SHARED") << n;
        EXPECT_EQ(find_shared(app.share, n), nullptr);
    }
    std::vector<std::string> dropped;
    for (const auto& f : frames())
        if (f.type == 102) dropped.push_back(f.payload);
    EXPECT_EQ(dropped, (std::vector<std::string>{changed, gone}));
    EXPECT_TRUE(app.share.files.empty());
}

TEST_F(UploadFaults, ARequestCutAtEveryByteIsServedTheSame) {
    const std::string data = pattern_bytes(3000);
    std::string name = share("a b.mp3", data);
    const std::string request = UploadRig::get("bob", name, 400);
    ask("bob", name);
    ScriptedDownloader peer(port, {request, 1});
    ASSERT_TRUE(drive([&] {
        clock.advance(0.01);
        return peer.finished();
    }));
    EXPECT_EQ(peer.received(), "13000" + data.substr(400));
}

TEST_F(UploadFaults, SilentConnectionsCloseAfter30sAndACrowdIsTurnedAwayAtTheDoor) {
    std::vector<std::unique_ptr<ScriptedDownloader>> silent;
    for (std::size_t i = 0; i < most_waiting_peers; ++i) {
        DownloaderScript s;
        s.send_nothing = true;
        silent.push_back(std::make_unique<ScriptedDownloader>(port, s));
        ASSERT_TRUE(drive([&] { return silent.back()->received_size() == 1; })) << i;
    }
    DownloaderScript s;
    s.send_nothing = true;
    ScriptedDownloader one_more(port, s);
    ASSERT_TRUE(drive([&] { return one_more.finished(); }));
    EXPECT_EQ(one_more.received(), ""); // closed at accept: not even the "1"

    clock.advance(request_seconds);
    run_transfers(app, true);
    EXPECT_FALSE(silent[0]->finished());
    clock.advance(1);
    ASSERT_TRUE(drive([&] {
        for (auto& p : silent)
            if (!p->finished()) return false;
        return true;
    }));
    EXPECT_TRUE(app.data_port.waiting.empty());
}

// A peer that stops reading holds only its own row: another upload finishes meanwhile, and
// after 180 s without progress the stalled one ends.
TEST_F(UploadFaults, APeerThatStopsReadingTimesOutWithoutHoldingTheOthers) {
    app.settings.uploads_per_user = 2;
    std::string big = share("big.mp3", pattern_bytes(16 << 20)), small = share("small.mp3", "tiny");
    ask("bob", big);
    ask("carol", small);
    DownloaderScript stalled{UploadRig::get("bob", big, 0)};
    stalled.receive_buffer = 4096;
    stalled.pause_after = 10;
    ScriptedDownloader slow(port, stalled);
    ASSERT_TRUE(drive([&] { return upload() && upload()->received > 0; }));
    ScriptedDownloader quick(port, {UploadRig::get("carol", small, 0)});
    ASSERT_TRUE(drive([&] { return quick.finished(); }));
    EXPECT_EQ(quick.received(), "14tiny");
    // Let the stalled socket fill.
    long long sent = -1;
    ASSERT_TRUE(drive([&] {
        bool same = upload()->received == sent;
        sent = upload()->received;
        return same;
    }));
    EXPECT_LT(sent, 16 << 20);
    clock.advance(upload_stall_seconds);
    run_transfers(app, true);
    EXPECT_EQ(upload()->state, TransferState::uploading);
    clock.advance(1);
    run_transfers(app, true);
    EXPECT_EQ(upload()->error, error_trans_timeout);
    EXPECT_TRUE(view.has_line("[1] Transfer timeout !"));
}

TEST_F(UploadFaults, AReadErrorClosesTheRowWithItsText) {
    std::string name = share("shrinks.mp3", pattern_bytes(16 << 20));
    ask("bob", name);
    DownloaderScript s{UploadRig::get("bob", name, 0)};
    s.receive_buffer = 4096;
    s.pause_after = 10;
    ScriptedDownloader peer(port, s);
    ASSERT_TRUE(drive([&] { return upload() && upload()->received > 0; }));
    ASSERT_EQ(::truncate((folder + "shrinks.mp3").c_str(), 1000), 0);
    peer.resume();
    ASSERT_TRUE(drive([&] { return upload()->state == TransferState::done; }));
    EXPECT_EQ(upload()->error, error_read);
    EXPECT_TRUE(
        view.has_line("[1] Unable to read file " + folder + "shrinks.mp3 (it became shorter) !"));
    EXPECT_NE(view.lists["ls_transfer_out"][0].find("Read Err"), std::string::npos);
    ASSERT_TRUE(drive([&] { return peer.finished(); }));
}

// At 10 KB/s, what leaves in 2 s of the pump's clock is 2 s worth plus at most the
// half-second the bucket holds.
TEST_F(UploadFaults, TheRateLimitHoldsUploadsToItsBytesPerSecond) {
    app.settings.upload_rate_kb = 10;
    std::string name = share("a.mp3", pattern_bytes(200000));
    ask("bob", name);
    ScriptedDownloader peer(port, {UploadRig::get("bob", name, 0)});
    ASSERT_TRUE(drive([&] { return upload() != nullptr; }));
    for (int tick = 0; tick < 20; ++tick) {
        clock.advance(0.1);
        for (int i = 0; i < 5; ++i)
            run_transfers(app, true);
        ::usleep(500);
    }
    const long long sent = upload()->received;
    EXPECT_GE(sent, 2 * 10240 - 2048);
    EXPECT_LE(sent, 2 * 10240 + 10240 / 2 + 1024);
    EXPECT_EQ(upload()->state, TransferState::uploading);
}
