#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "net/connection.h"
#include "net/wire.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/scripted_peer.h"
#include "support/scripted_server.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

std::string some_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char('A' + (i * 7) % 26);
    return s;
}

PeerScript script(PeerScript::Role role, std::string data = {}, long long expect_offset = -1) {
    PeerScript s;
    s.role = role;
    s.data = std::move(data);
    s.expect_offset = expect_offset;
    return s;
}

using PeerRig = DownloadRig;

struct PeerFixture : ::testing::Test, PeerRig {};

} // namespace

TEST_F(PeerFixture, GoodPeerDeliversTheFileAndTheServerHearsAboutIt) {
    std::string data = some_bytes(250000); // several buffers
    ScriptedPeer peer(script(PeerScript::good, data));
    start(peer, long(data.size()));
    ASSERT_TRUE(drive_until_done());
    EXPECT_EQ(row().error, 0);
    EXPECT_EQ(read_bytes(path()), data);
    EXPECT_EQ(peer.request(), "GETme \"music\\Song.mp3\" 0");
    EXPECT_EQ(frame_types(), (std::vector<int>{203, 218, 219}));
    for (const char* line :
         {"[1] Connecting to user alice at 127.0.0.1 (", "[1] Waiting for ack ...",
          "[1] Requesting file ...", "[1] Downloading file ", "(250,000 bytes) ...", "[1] File ",
          "successfully received (0:00:00 0 cps)", "[1] Disconnected !"})
        EXPECT_TRUE(view.has_line(line)) << line;
    EXPECT_EQ(sounds, std::vector<int>{1});
    EXPECT_EQ(view.lists["ls_transfer_in"][0], "Song.mp3\t250,000\talice\tDone\tDSL\t\t0.00K/s\t");
    EXPECT_EQ(view.texts["lb_transfer_in"], "Inbound Transfers: 0");
}

// A resume asks again for up to 4,096 bytes before the end of what is on disk (all of a
// shorter file), checks them, and writes only past them.
TEST_F(PeerFixture, ResumeAsksForTheOverlapAndCompletesTheExactBytes) {
    std::string data = some_bytes(5000);
    std::ofstream(path(), std::ios::binary) << data.substr(0, 1000);
    view.ask_answers.push_back({1, ""}); // Resume
    ScriptedPeer peer(script(PeerScript::good, data, 0));
    start(peer, 5000);
    EXPECT_EQ(row().offset, 1000);
    EXPECT_TRUE(view.has_line("[1] Reinitiating download of \"Song.mp3\" from user alice ..."));
    clock.advance(0); // same second: elapsed 0 gives rate 0
    ASSERT_TRUE(drive_until_done());
    EXPECT_FALSE(peer.offset_refused());
    EXPECT_EQ(peer.request(), "GETme \"music\\Song.mp3\" 0");
    EXPECT_EQ(row().error, 0);
    EXPECT_EQ(read_bytes(path()), data);
    EXPECT_TRUE(view.has_line("[1] Resuming file " + path() + " at 1,000 (5,000 bytes) ..."));
}

// Nothing ends the size digits but the data: a file whose first byte (or first byte of a
// resume's overlap) is a digit must not lose it to the size.
TEST(PeerDigitData, DataThatBeginsWithADigitArrivesByteExact) {
    for (long long offset : {0LL, 400000LL}) {
        for (char digit = '0'; digit <= '9'; ++digit) {
            PeerRig rig;
            std::string data = some_bytes(1 << 20);
            const long long asked = offset == 0 ? 0 : offset - 4096;
            data[std::size_t(asked)] = digit;
            data[std::size_t(asked) + 1] = digit; // a second digit after it, too
            if (offset != 0) {
                std::ofstream(rig.path(), std::ios::binary) << data.substr(0, std::size_t(offset));
                rig.view.ask_answers.push_back({1, ""}); // Resume
            }
            ScriptedPeer peer(script(PeerScript::good, data, asked));
            rig.start(peer, long(data.size()));
            ASSERT_TRUE(rig.drive_until_done()) << digit << " at " << offset;
            EXPECT_EQ(rig.row().error, 0) << digit << " at " << offset;
            EXPECT_TRUE(read_bytes(rig.path()) == data) << digit << " at " << offset;
        }
    }
}

TEST_F(PeerFixture, CompletionRateCountsOnlyTheNewBytes) {
    std::string data = some_bytes(5000);
    std::ofstream(path(), std::ios::binary) << data.substr(0, 1000);
    view.ask_answers.push_back({1, ""});
    ScriptedPeer peer(script(PeerScript::silent));
    start(peer, 5000);
    for (int i = 0; i < 2000 && row().state != TransferState::requesting; ++i) {
        run_transfers(app, true);
        ::usleep(500);
    }
    // Pretend the size arrived two seconds of data ago: 4000 new bytes in 2 s.
    TransferRecord& t = row();
    t.state = TransferState::downloading;
    t.expected_size = 5000;
    t.start_time = clock.now() - 2;
    t.last_data_time = clock.now();
    t.file = std::fopen(path().c_str(), "r+b");
    std::fseek(t.file, 1000, SEEK_SET);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(t.socket);
    t.socket = pair[0];
    ASSERT_EQ(::write(pair[1], data.data() + 1000, 4000), 4000);
    ::close(pair[1]);
    ASSERT_TRUE(drive_until_done());
    EXPECT_TRUE(view.has_line("successfully received (0:00:02 2,000 cps)"));
    EXPECT_EQ(read_bytes(path()), data);
}

TEST_F(PeerFixture, PeerFailuresEndWithTheirStatus) {
    struct Case {
        const char* name;
        PeerScript script;
        int error;
        std::string line;
        std::string file; // what the local file holds afterwards
    };
    std::string data = some_bytes(3000);
    PeerScript text = script(PeerScript::not_found);
    text.text = "FILE NOT SHARED";
    PeerScript early = script(PeerScript::closes_early, data);
    early.stop_after = 1200;
    PeerScript extra = script(PeerScript::too_much, data);
    extra.extra = 10;
    PeerScript digits = script(PeerScript::good, data);
    digits.announce = "99999999999999999999";
    PeerScript empty = script(PeerScript::good);
    empty.announce = "0";
    PeerScript zero_then_data = script(PeerScript::too_much);
    zero_then_data.extra = 5;
    Case cases[] = {
        {"size 0, then close", empty, error_conn_closed, "[1] Disconnected !", ""},
        {"size 0, then data", zero_then_data, error_too_much, "too many bytes received !", ""},
        {"not found", text, error_not_found, "[1] Bad response from remote: \"FILE NOT SHARED\"",
         ""},
        {"no ack", script(PeerScript::no_ack), error_no_ack,
         "[1] Unknown response from remote \"0\" !", ""},
        {"early close", early, error_incomplete, "incomplete !", data.substr(0, 1200)},
        {"too much", extra, error_too_much, "too many bytes received !", data},
        {"twenty digits", digits, error_not_found, "[1] Bad response from remote: \"99999999999999",
         ""},
    };
    for (Case& c : cases) {
        PeerRig f;
        ScriptedPeer peer(c.script);
        f.start(peer, 3000);
        ASSERT_TRUE(f.drive_until_done()) << c.name;
        EXPECT_EQ(f.row().error, c.error) << c.name;
        EXPECT_TRUE(f.view.has_line(c.line)) << c.name;
        EXPECT_EQ(read_bytes(f.path()), c.file) << c.name;
        EXPECT_EQ(f.row().received, (long long)c.file.size()) << c.name;
        EXPECT_EQ(f.row().socket, 0) << c.name;
    }
}

TEST_F(PeerFixture, IncompleteDownloadResumesByItselfAndFinishes) {
    std::string data = some_bytes(4000);
    app.settings.auto_resume = 1;
    {
        PeerScript s = script(PeerScript::closes_early, data);
        s.stop_after = 1500;
        ScriptedPeer early(s);
        start(early, 4000);
        for (int i = 0; i < 5000 && row().error != error_incomplete && row().offset == 0; ++i) {
            run_transfers(app, true);
            ::usleep(500);
        }
    }
    EXPECT_TRUE(view.has_line("[1] File " + path() + " incomplete !"));
    EXPECT_EQ(sounds, std::vector<int>{2});
    EXPECT_EQ(row().state, TransferState::pending);
    EXPECT_EQ(row().offset, 1500);

    ScriptedPeer rest(script(PeerScript::good, data, 0)); // 1,500 bytes of overlap
    clock.advance(16);
    server.frames();
    run_transfers(app, true);
    auto frames = server.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().type, 203);
    transfer_download_ack(app, tokenize("alice 16777343 " + std::to_string(rest.port()) +
                                        " \"music\\Song.mp3\" md5 8"));
    ASSERT_TRUE(drive_until_done());
    EXPECT_EQ(row().error, 0);
    EXPECT_EQ(read_bytes(path()), data);
}

TEST_F(PeerFixture, TimeOutsFollowTheClock) {
    ScriptedPeer peer(script(PeerScript::silent));
    start(peer, 100);
    for (int i = 0; i < 2000 && row().state != TransferState::requesting; ++i) {
        run_transfers(app, true);
        ::usleep(500);
    }
    ASSERT_EQ(row().state, TransferState::requesting);
    clock.advance(60);
    run_transfers(app, true);
    EXPECT_EQ(row().state, TransferState::requesting);
    clock.advance(1);
    run_transfers(app, true);
    EXPECT_EQ(row().error, error_req_timeout);
    EXPECT_TRUE(view.has_line("[1] Request timeout !"));

    // No data for 180 s while downloading.
    TransferRecord& t = row();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    t.socket = pair[0];
    t.state = TransferState::downloading;
    t.error = error_none;
    t.expected_size = 100;
    t.last_data_time = clock.now();
    t.file = std::fopen(path().c_str(), "wb");
    clock.advance(180);
    run_transfers(app, true);
    EXPECT_EQ(t.state, TransferState::downloading);
    clock.advance(1);
    run_transfers(app, true);
    EXPECT_EQ(t.error, error_trans_timeout);
    EXPECT_TRUE(view.has_line("[1] Transfer timeout !"));
    ::close(pair[1]);
}

TEST_F(PeerFixture, UnreachablePeerAndFirewalledPeer) {
    int port;
    {
        ScriptedPeer gone(script(PeerScript::silent));
        port = gone.port();
    }
    auto r = std::make_unique<SearchResult>();
    r->filename = "music\\Song.mp3";
    r->size = 10;
    r->user = "alice";
    app.search.results.push_back(std::move(r));
    request_download(app, DownloadSource::search, 0);
    transfer_download_ack(
        app, tokenize("alice 16777343 " + std::to_string(port) + " \"music\\Song.mp3\" md5 8"));
    ASSERT_TRUE(drive_until_done());
    EXPECT_EQ(row().error, error_conn_closed);
    EXPECT_TRUE(view.has_line("[1] Connection refused !"));

    // Port 0 (without a data port of ours to be pushed to) or a broken address never opens a
    // socket.
    retry_transfer(app, 0);
    transfer_download_ack(app, tokenize("alice x 70000 \"music\\Song.mp3\" md5 8"));
    EXPECT_EQ(row().error, error_both_firewalled);
    retry_transfer(app, 0);
    transfer_download_ack(app, tokenize("alice 0 6699 \"music\\Song.mp3\" md5 8"));
    run_transfers(app, true);
    EXPECT_EQ(row().error, error_conn);
}

// A peer at full loopback speed must not keep the pump from the server: each ping is answered
// within one pump run, and a run takes a bounded share of the download (counted in bytes, so a
// loaded machine cannot make it fail and a row that reads until the socket is dry does).
TEST_F(PeerFixture, ServerPingsAreAnsweredWithinOnePumpRunDuringAFullSpeedDownload) {
    SocketPeer index; // the index server for this test: it pings, the client must answer
    app.nap.socket = index.program_fd();
    PeerScript s;
    s.generated = 64 << 20;
    ScriptedPeer peer(s);
    start(peer, s.generated);
    long long at_ping = 0, most_between = 0;
    int pings = 0, pongs = 0, runs = 0;
    // The bound only ends a hang: 64 MiB take well under a second on an idle machine.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
         row().state != TransferState::done && std::chrono::steady_clock::now() < end; ++runs) {
        if (pongs == pings && row().state == TransferState::downloading) {
            index.send_frame(751, "bob");
            at_ping = row().received;
            ++pings;
        }
        // One pump run: the server connection, then the rows.
        connection_step(app);
        run_transfers(app, false);
        int answered = 0;
        for (const auto& f : index.frames())
            answered += f.type == 752;
        if (answered > pongs) {
            most_between = std::max(most_between, row().received - at_ping);
            pongs = answered;
        }
    }
    EXPECT_EQ(row().error, error_none);
    EXPECT_EQ(row().received, s.generated);
    EXPECT_GT(pings, 10);
    EXPECT_EQ(pongs, pings);
    // One pump run's share of a row is four buffers of transfer_buffer_size (and, in its first
    // run, what came in with the size).
    EXPECT_LE(most_between, 5 * (long long)transfer_buffer_size) << "over " << runs << " runs";
    ::unlink(path().c_str());
}

TEST_F(PeerFixture, UnfinishedRowSurvivesSaveAndLoadThenResumes) {
    std::string data = some_bytes(9000);
    app.settings.autoload_transfers = 1;
    {
        PeerScript s = script(PeerScript::closes_early, data);
        s.stop_after = 4000;
        ScriptedPeer early(s);
        start(early, 9000);
        ASSERT_TRUE(drive_until_done());
    }
    ASSERT_EQ(row().error, error_incomplete);
    save_transfer_list(app);

    PeerRig next;
    next.app.home_dir = home.str();
    set_field(next.app.settings.incoming_path, in);
    next.app.settings.autoload_transfers = 1;
    ASSERT_EQ(load_transfer_list(next.app), 0);
    ASSERT_EQ(next.app.transfers.slots.size(), 1u);
    EXPECT_EQ(next.row().offset, 4000);
    ScriptedPeer rest(script(PeerScript::good, data, 0)); // 4,000 bytes of overlap
    run_transfers(next.app, true);
    transfer_download_ack(next.app, tokenize("alice 16777343 " + std::to_string(rest.port()) +
                                             " \"music\\Song.mp3\" md5 8"));
    ASSERT_TRUE(next.drive_until_done());
    EXPECT_EQ(next.row().error, 0);
    EXPECT_FALSE(rest.offset_refused());
    EXPECT_EQ(read_bytes(path()), data);
}

// A peer whose bytes before the resume point differ from the disk (another file under the
// same name, or one changed since) ends the attempt before anything is written, and is not
// asked again for this row.
TEST(PeerOverlap, OtherBytesInTheOverlapLeaveThePartialFileUntouched) {
    struct Case {
        long long on_disk;
        long long differs_at; // the first differing byte of the peer's file
        long long asked;      // the request's offset
    } cases[] = {
        {1000, 0, 0},          // a partial file shorter than the overlap: all of it is checked
        {1000, 999, 0},        // the last byte before the resume point
        {20000, 15904, 15904}, // the overlap's first byte
        {20000, 19999, 15904}, // its last
    };
    for (const Case& c : cases) {
        PeerRig rig;
        std::string data = some_bytes(30000);
        std::string partial = data.substr(0, std::size_t(c.on_disk));
        std::ofstream(rig.path(), std::ios::binary) << partial;
        std::string other = data;
        other[std::size_t(c.differs_at)] = '#';
        rig.view.ask_answers.push_back({1, ""}); // Resume
        ScriptedPeer peer(script(PeerScript::good, other, c.asked));
        rig.start(peer, 30000);
        ASSERT_TRUE(rig.drive_until_done()) << c.on_disk << " " << c.differs_at;
        EXPECT_FALSE(peer.offset_refused()) << c.on_disk;
        EXPECT_EQ(rig.row().error, error_resume_mismatch) << c.on_disk << " " << c.differs_at;
        EXPECT_EQ(read_bytes(rig.path()), partial) << c.on_disk << " " << c.differs_at;
        EXPECT_EQ(rig.row().received, c.on_disk);
        EXPECT_TRUE(
            rig.view.has_line("[1] Resume mismatch: user alice sent other bytes than file " +
                              rig.path() + " holds !"));
        EXPECT_NE(rig.view.lists["ls_transfer_in"][0].find("\tResume mismatch\t"),
                  std::string::npos)
            << rig.view.lists["ls_transfer_in"][0];
        // Neither a retry nor the automatic resume asks that user again.
        rig.app.settings.auto_resume = 1;
        retry_transfer(rig.app, 0);
        EXPECT_EQ(rig.row().state, TransferState::done);
        EXPECT_EQ(rig.row().error, error_resume_mismatch);
    }
}
