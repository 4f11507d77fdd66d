// A download whose user went away finishes from another user who shares the same file: found
// by 215 or, from a server that does not answer it, by a search; the new user's bytes must
// match the disk before anything is written.
#include <gtest/gtest.h>

#include "net/dispatch.h"
#include "net/wire.h"
#include "support/download_rig.h"
#include "transfer/source_lookup.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

const std::string md5 = "0123456789abcdef0123456789abcdef";
constexpr long long file_size = 200000;
constexpr std::size_t first_part = 100000;

void deliver(App& app, int type, const std::string& payload) {
    dispatch_message(app, int(payload.size()), type, payload);
}

std::string offer_line(const std::string& nick, const std::string& address, int port,
                       const std::string& name, long long size, const std::string& checksum = md5) {
    return nick + " " + address + " " + std::to_string(port) + " \"" + name + "\" " + checksum +
           " " + std::to_string(size) + " 7";
}

std::string result_line(const std::string& name, long long size, const std::string& nick,
                        const std::string& address = "16777343") {
    return "\"" + name + "\" " + md5 + " " + std::to_string(size) + " 128 44100 12 " + nick + " " +
           address + " 7 0";
}

// alice sent the first half, then went offline: the row is Done, User Offline, half on disk.
struct Orphan : DownloadRig {
    std::string data = pattern_bytes(std::size_t(file_size));
    const std::string address = std::to_string(ScriptedPeer::server_address());

    Orphan() {
        PeerScript s;
        s.role = PeerScript::closes_early;
        s.data = data;
        s.stop_after = first_part;
        ScriptedPeer alice(s);
        start(alice, file_size);
        row().checksum = md5;
        EXPECT_TRUE(drive_until_done());
        EXPECT_EQ(row().received, (long long)first_part);
        retry_transfer(app, 0);
        run_transfers(app, true); // asks the server for alice again
        deliver(app, 206, "alice \"music\\Song.mp3\"");
        EXPECT_EQ(row().error, error_offline);
        app.ignore.nicks = {"Carl"};
        register_transfer_handlers(app);
        server.frames();
    }

    // Runs the pump once and returns what went to the server of `type`.
    std::vector<std::string> sent(int type) {
        run_transfers(app, true);
        return payloads(server.frames(), type);
    }

    // The row went to `user`: the server says where it is, and the file is finished from it.
    void finish_from(const std::string& user, const std::string& name, const ScriptedPeer& peer) {
        ASSERT_EQ(row().user, user);
        ASSERT_EQ(row().state, TransferState::pending);
        EXPECT_EQ(sent(203), std::vector<std::string>{user + " \"" + name + "\""});
        deliver(app, 204,
                user + " " + address + " " + std::to_string(peer.port()) + " \"" + name + "\" " +
                    md5 + " 7");
        ASSERT_TRUE(drive_until_done());
    }
};

} // namespace

TEST(SourceLookup, AnOfflineRowFinishesByteExactFromAUserFoundByChecksum) {
    Orphan o;
    EXPECT_EQ(o.sent(215), std::vector<std::string>{md5 + " 200000"});
    EXPECT_NE(o.view.lists["ls_transfer_in"][0].find("\tSources: 0\t"), std::string::npos);

    PeerScript s;
    s.data = o.data;
    s.expect_offset = (long long)first_part - 4096; // the checked overlap
    ScriptedPeer bob(s);
    const std::string name = "other\\Song copy.mp3";
    // Offers that must never be taken, each for its own reason, then the good one.
    for (const std::string& skipped : {
             offer_line("ME", o.address, 6699, name, file_size),              // ourselves
             offer_line("carl", o.address, 6699, name, file_size),            // ignored
             offer_line("alice", o.address, 6699, name, file_size),           // the same user
             offer_line("dora", o.address, 6699, name, file_size - 1),        // another size
             offer_line("erin", "127.0.0.1", 6699, name, file_size),          // bad address
             offer_line("fred", o.address, 6699, name, file_size, md5 + "x"), // bad checksum
             "gus " + o.address + " 6699 \"unclosed 0123 200000 7",           // cut line
         })
        deliver(o.app, 216, skipped);
    run_transfers(o.app, true);
    EXPECT_NE(o.view.lists["ls_transfer_in"][0].find("\tSources: 0\t"), std::string::npos);
    deliver(o.app, 216, offer_line("bob", o.address, bob.port(), name, file_size));
    run_transfers(o.app, true);
    EXPECT_NE(o.view.lists["ls_transfer_in"][0].find("\tSources: 1\t"), std::string::npos);
    deliver(o.app, 217, "");
    EXPECT_TRUE(
        o.view.has_line("[1] Other source for Song.mp3: user bob (Cable), one of 1 found."));

    // alice's late answer names a file the row no longer asks her for: one connection only.
    deliver(o.app, 204, "alice " + o.address + " 1 \"music\\Song.mp3\" " + md5 + " 7");
    EXPECT_EQ(o.row().state, TransferState::pending);

    o.finish_from("bob", name, bob);
    EXPECT_EQ(o.row().error, error_none);
    EXPECT_TRUE(read_bytes(o.path()) == o.data); // byte-exact (no dump of 200 KB)
    EXPECT_FALSE(bob.offset_refused());
}

TEST(SourceLookup, AServerThatIgnoresTheChecksumQuestionIsAskedBySearch) {
    Orphan o;
    EXPECT_EQ(o.sent(215).size(), 1u);
    o.clock.advance(checksum_answer_wait);
    EXPECT_TRUE(o.sent(200).empty()); // not before the wait is over
    o.clock.advance(1);
    EXPECT_EQ(o.sent(200), std::vector<std::string>{"FILENAME CONTAINS \"Song\" MAX_RESULTS 100"});

    PeerScript s;
    s.data = o.data;
    ScriptedPeer bob(s);
    for (const std::string& skipped : {
             result_line("x\\Song.mp3", file_size - 1, "dora"), // another size
             result_line("x\\Song.mp3", file_size, "me"),       // ourselves
             result_line("x\\Song.mp3", file_size, "Carl"),     // ignored
         })
        deliver(o.app, 201, skipped);
    deliver(o.app, 201, result_line("y\\Song.mp3", file_size, "bob"));
    deliver(o.app, 202, "");
    EXPECT_EQ(o.app.search.results.size(), 1u); // the row's answers are not the user's results
    EXPECT_TRUE(o.app.search.answers_due.empty());
    o.finish_from("bob", "y\\Song.mp3", bob);
    EXPECT_TRUE(read_bytes(o.path()) == o.data); // byte-exact (no dump of 200 KB)
}

TEST(SourceLookup, AUserWhoseBytesDifferIsRefusedAndTheFileStaysAsItWas) {
    Orphan o;
    EXPECT_EQ(o.sent(215).size(), 1u);
    const std::string before = read_bytes(o.path());
    PeerScript s;
    s.data = o.data;
    s.data[first_part - 10] ^= 0x5A; // another file, the same size
    ScriptedPeer bob(s);
    deliver(o.app, 216, offer_line("bob", o.address, bob.port(), "b\\Song.mp3", file_size));
    deliver(o.app, 217, "");
    o.finish_from("bob", "b\\Song.mp3", bob);
    EXPECT_EQ(o.row().error, error_resume_mismatch);
    EXPECT_TRUE(read_bytes(o.path()) == before);

    // The next look never takes bob again; the menu asks at once, not after 5 minutes.
    handle_event(o.app, ui_event("ls_transfer_in", UiEvent::Gesture, 0, 2, 1));
    handle_event(o.app, ui_event("mn_transfer", UiEvent::MenuOpen));
    EXPECT_TRUE(o.view.enabled["mn_transfer_sources"]);
    handle_event(o.app, ui_event("mn_transfer_sources", UiEvent::Menu));
    EXPECT_EQ(payloads(o.server.frames(), 215).size(), 1u);
    deliver(o.app, 216, offer_line("bob", o.address, bob.port(), "b\\Song.mp3", file_size));
    deliver(o.app, 217, "");
    EXPECT_EQ(o.sent(200).size(), 1u); // nobody else: the search
    deliver(o.app, 202, "");
    EXPECT_TRUE(o.view.has_line("[1] No other source found for Song.mp3."));
    EXPECT_EQ(o.row().user, "bob");
    EXPECT_EQ(o.row().error, error_resume_mismatch);
}

TEST(SourceLookup, AUserWhoAnswersMeanwhileIsKept) {
    Orphan o;
    EXPECT_EQ(o.sent(215).size(), 1u);
    // No answer to the 215, and the 60 s wait ran out: the search goes out, alice is asked
    // again and answers before the search ends.
    o.clock.advance(61);
    run_transfers(o.app, true);
    EXPECT_EQ(payloads(o.server.frames(), 200).size(), 1u);
    deliver(o.app, 204, "alice " + o.address + " 1 \"music\\Song.mp3\" " + md5 + " 7");
    EXPECT_EQ(o.row().state, TransferState::connect);
    deliver(o.app, 201, result_line("y\\Song.mp3", file_size, "bob"));
    deliver(o.app, 202, "");
    EXPECT_EQ(o.row().user, "alice");
    EXPECT_EQ(o.row().lookup, nullptr);
    EXPECT_TRUE(o.view.has_line("[1] User alice answered meanwhile: staying with it."));
}

// A row that finished (or was canceled) while it looked stays as it is: a late answer must
// not send a whole file back to Pending.
TEST(SourceLookup, ARowThatEndedWhileItLookedIsLeftAlone) {
    for (TransferError ended : {error_none, error_canceled}) {
        Orphan o;
        EXPECT_EQ(o.sent(215).size(), 1u);
        o.row().state = TransferState::done;
        o.row().error = ended;
        if (ended == error_none) o.row().received = file_size;
        deliver(o.app, 216, offer_line("bob", o.address, 6699, "b\\Song.mp3", file_size));
        deliver(o.app, 217, "");
        EXPECT_EQ(o.row().user, "alice") << ended;
        EXPECT_EQ(o.row().state, TransferState::done) << ended;
        EXPECT_EQ(o.row().lookup, nullptr) << ended;
        EXPECT_TRUE(o.sent(203).empty()) << ended;
    }
}

// When a row looks by itself: a table of what happened to it.
TEST(SourceLookup, RowsLookAfterTwoFailedConnectsOrTenMinutesQueued) {
    DownloadRig rig;
    download_from_search(rig.app, "music\\Song.mp3", 1000, "alice", 1); // nothing listens there
    rig.row().checksum = md5;
    ASSERT_TRUE(rig.drive_until_done());
    EXPECT_EQ(rig.row().error, error_conn_closed); // refused: closed before it said a word
    rig.server.frames();
    run_transfers(rig.app, true);
    EXPECT_TRUE(payloads(rig.server.frames(), 215).empty()); // one failure is not enough
    retry_transfer(rig.app, 0);
    run_transfers(rig.app, true);
    deliver(rig.app, 204,
            "alice " + std::to_string(ScriptedPeer::server_address()) + " 1 \"music\\Song.mp3\" " +
                md5 + " 7");
    ASSERT_TRUE(rig.drive_until_done());
    run_transfers(rig.app, true);
    EXPECT_EQ(payloads(rig.server.frames(), 215).size(), 1u);

    DownloadRig queued;
    download_from_search(queued.app, "music\\Q.mp3", 1000, "alice", 1);
    TransferRecord& t = queued.row();
    t.checksum = md5;
    close_transfer(queued.app, 0);
    retry_transfer(queued.app, 0);
    for (int minute = 0; minute <= 10; ++minute) { // queued again every 20 s for ten minutes
        run_transfers(queued.app, true);
        deliver(queued.app, 620, "alice \"music\\Q.mp3\" 1000 3");
        EXPECT_TRUE(payloads(queued.server.frames(), 215).empty()) << minute;
        queued.clock.advance(60);
    }
    run_transfers(queued.app, true);
    EXPECT_EQ(payloads(queued.server.frames(), 215).size(), 1u);
}

// The user's own request leaves even a connected row: its connection is closed first, so
// there is never a second writer on the file.
TEST(SourceLookup, FindOtherSourcesLeavesAConnectedRowWhenTheUserAsks) {
    DownloadRig rig;
    register_transfer_handlers(rig.app);
    PeerScript s;
    s.role = PeerScript::silent;
    ScriptedPeer alice(s);
    rig.start(alice, file_size);
    rig.row().checksum = md5;
    for (int i = 0; i < 50 && rig.row().state != TransferState::requesting; ++i)
        run_transfers(rig.app, true);
    ASSERT_EQ(rig.row().state, TransferState::requesting);
    rig.server.frames();

    handle_event(rig.app, ui_event("ls_transfer_in", UiEvent::Gesture, 0, 2, 1));
    handle_event(rig.app, ui_event("mn_transfer", UiEvent::MenuOpen));
    EXPECT_TRUE(rig.view.enabled["mn_transfer_sources"]);
    handle_event(rig.app, ui_event("mn_transfer_sources", UiEvent::Menu));
    EXPECT_EQ(payloads(rig.server.frames(), 215).size(), 1u);
    const std::string address = std::to_string(ScriptedPeer::server_address());
    deliver(rig.app, 216, offer_line("bob", address, 6699, "b\\Song.mp3", file_size));
    deliver(rig.app, 217, "");
    EXPECT_TRUE(rig.view.has_line("[1] Leaving user alice for user bob."));
    EXPECT_EQ(rig.row().user, "bob");
    EXPECT_EQ(rig.row().state, TransferState::pending);
    EXPECT_EQ(rig.row().socket, 0);
}

// The server answers searches in the order they went out: a row's search sent while the
// user's own is running gets its answers after the user's 202.
TEST(SourceLookup, TheUsersSearchAndARowsSearchKeepTheirOwnAnswers) {
    Orphan o;
    o.app.search.answers_due.push_back(0); // the user's search, sent first
    o.app.nap.searching = true;
    o.app.search.results.clear();
    EXPECT_EQ(o.sent(215).size(), 1u);
    deliver(o.app, 217, ""); // nobody: the row searches too
    EXPECT_EQ(payloads(o.server.frames(), 200).size(), 1u);

    deliver(o.app, 201, result_line("u\\Song.mp3", file_size, "bob")); // the user's
    deliver(o.app, 202, "");
    EXPECT_EQ(o.app.search.results.size(), 1u);
    EXPECT_FALSE(o.app.nap.searching);
    EXPECT_NE(o.row().lookup, nullptr); // still waiting for its own answers

    deliver(o.app, 201, result_line("r\\Song.mp3", file_size, "carol")); // the row's
    deliver(o.app, 202, "");
    EXPECT_EQ(o.app.search.results.size(), 1u);
    EXPECT_EQ(o.row().user, "carol");
    EXPECT_EQ(o.row().filename, "r\\Song.mp3");
}
