// Downloads that meet trouble: a peer that keeps dropping the connection, a full disk, and a
// full table of transfers. The file on disk must always be a correct prefix of the shared one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "net/wire.h"
#include "support/download_rig.h"
#include "support/scripted_peer.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// How many leading bytes of the file at `path` follow the generated pattern (-1: unreadable).
long long pattern_prefix(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::vector<char> block(1 << 20);
    long long at = 0;
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0)
        for (std::size_t i = 0; i < n; ++i, ++at)
            if (block[i] != pattern_byte(at)) {
                std::fclose(f);
                return at;
            }
    std::fclose(f);
    return at;
}

long long file_size(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : (long long)size;
}

PeerScript generated(long long size, std::size_t stop_after = 0) {
    PeerScript s;
    s.generated = size;
    if (stop_after) {
        s.role = PeerScript::closes_early;
        s.stop_after = stop_after;
    }
    return s;
}

struct Faults : ::testing::Test, DownloadRig {
    // Drives until the row is Done, or back to Pending with its request sent to the server.
    bool drive_until_done_or_asked() {
        for (int i = 0; i < 20000; ++i) {
            run_transfers(app, true);
            if (row().state == TransferState::done) return true;
            if (row().state == TransferState::pending && row().request_time != 0) return true;
            ::usleep(200);
        }
        return false;
    }
    // The server's answer for the row, naming `peer`.
    void answer(const ScriptedPeer& peer) {
        transfer_download_ack(
            app, tokenize("alice " + std::to_string(ScriptedPeer::server_address()) + " " +
                          std::to_string(peer.port()) + " \"music\\Song.mp3\" md5 8"));
    }
};

TEST_F(Faults, APeerDroppingAgainAndAgainEndsInTheExactFile) {
    const long long size = 50LL << 20;
    app.settings.auto_resume = 1;
    std::mt19937 random(12345);
    std::uniform_int_distribution<long long> cut(1, 8LL << 20);
    auto peer = std::make_unique<ScriptedPeer>(generated(size, std::size_t(cut(random))));
    start(*peer, size);
    int drops = 0;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(drive_until_done_or_asked()) << "round " << round;
        if (row().state == TransferState::done && row().error == 0) break;
        ASSERT_EQ(row().state, TransferState::pending) << "error " << row().error;
        // What is on disk is a correct prefix, and the next request resumes right after it.
        long long on_disk = file_size(path());
        ASSERT_EQ(pattern_prefix(path()), on_disk);
        ASSERT_EQ(row().offset, on_disk);
        ++drops;
        bool last = drops >= 12;
        peer.reset();
        peer = std::make_unique<ScriptedPeer>(generated(size, last ? 0 : std::size_t(cut(random))));
        answer(*peer);
    }
    EXPECT_GE(drops, 5);
    EXPECT_EQ(row().error, 0);
    EXPECT_EQ(file_size(path()), size);
    EXPECT_EQ(pattern_prefix(path()), size);
}

TEST_F(Faults, AFullDiskIsAWriteErrorAndTheDownloadResumesOnceThereIsRoom) {
    const long long size = 3 << 20;
    const long long room = 1 << 20;
    ScriptedPeer first(generated(size));
    {
        FileSizeLimit limit(room);
        start(first, size);
        ASSERT_TRUE(drive_until_done());
    }
    EXPECT_EQ(row().error, error_write);
    EXPECT_EQ(view.lists["ls_transfer_in"][0].find("Write Err") != std::string::npos, true)
        << view.lists["ls_transfer_in"][0];
    EXPECT_TRUE(view.has_line("disk full !"));
    // The partial file holds exactly what was counted as received, all of it right.
    EXPECT_EQ(file_size(path()), room);
    EXPECT_EQ(pattern_prefix(path()), room);
    EXPECT_EQ(row().received, room);

    retry_transfer(app, 0);
    ASSERT_TRUE(drive_until_done_or_asked());
    ScriptedPeer second(generated(size));
    answer(second);
    ASSERT_TRUE(drive_until_done());
    // Asked from the overlap before the resume point.
    EXPECT_EQ(second.request(), "GETme \"music\\Song.mp3\" " + std::to_string(room - 4096));
    EXPECT_EQ(row().error, 0);
    EXPECT_EQ(pattern_prefix(path()), size);
    EXPECT_EQ(file_size(path()), size);
}

TEST_F(Faults, FiveHundredTransfersAtOnceKeepTheTableConsistent) {
    // Five hundred peers, their connections and files: more descriptors than a default limit.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const long long size = 20000;
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    for (int i = 0; i < max_transfers; ++i) {
        auto r = std::make_unique<SearchResult>();
        r->filename = "music\\song" + std::to_string(i) + ".mp3";
        r->size = size;
        r->user = "u" + std::to_string(i);
        app.search.results.push_back(std::move(r));
        request_download(app, DownloadSource::search, i);
    }
    ASSERT_EQ(app.transfers.slots.size(), std::size_t(max_transfers));
    // One more is refused: the table is full of unfinished rows.
    auto extra = std::make_unique<SearchResult>();
    extra->filename = "music\\one too many.mp3";
    extra->size = size;
    extra->user = "late";
    app.search.results.push_back(std::move(extra));
    request_download(app, DownloadSource::search, max_transfers);
    EXPECT_EQ(app.transfers.slots.size(), std::size_t(max_transfers));

    // The server reads every request and answers in batches; the rest wait in Pending.
    int requests = 0;
    auto serve = [&] {
        for (const auto& frame : server.frames())
            requests += frame.type == 203;
    };
    for (int i = 0; i < max_transfers; ++i) {
        if (i % 50 == 0)
            for (int k = 0; k < 5; ++k) {
                run_transfers(app, k == 0);
                serve();
            }
        peers.push_back(std::make_unique<ScriptedPeer>(generated(size)));
        transfer_download_ack(app, tokenize("u" + std::to_string(i) + " 16777343 " +
                                            std::to_string(peers.back()->port()) +
                                            " \"music\\song" + std::to_string(i) + ".mp3\" md5 8"));
    }
    auto all_done = [&] {
        for (auto& t : app.transfers.slots)
            if (t->state != TransferState::done) return false;
        return true;
    };
    for (int i = 0; i < 20000 && !all_done(); ++i) {
        run_transfers(app, i % 10 == 0);
        serve();
        ::usleep(500);
    }
    std::map<int, int> states;
    for (auto& t : app.transfers.slots)
        ++states[int(t->state)];
    ASSERT_TRUE(all_done()) << testing::PrintToString(states);
    const auto& rows = view.lists["ls_transfer_in"];
    ASSERT_EQ(rows.size(), std::size_t(max_transfers));
    for (int i = 0; i < max_transfers; ++i) {
        const TransferRecord& t = *app.transfers.slots[std::size_t(i)];
        EXPECT_EQ(t.error, 0) << i;
        EXPECT_EQ(t.socket, 0) << i;
        EXPECT_EQ(t.file, nullptr) << i;
        EXPECT_EQ(file_size(t.local_path), size) << i;
        EXPECT_EQ(rows[std::size_t(i)].substr(0, rows[std::size_t(i)].find('\t')),
                  "song" + std::to_string(i) + ".mp3")
            << i;
    }
    EXPECT_EQ(view.texts["lb_transfer_in"], "Inbound Transfers: 0");
    EXPECT_EQ(requests, max_transfers); // each asked for once
}

} // namespace
