/*
 * Checks the inbound transfer list: remote names become local file names, download requests create
 * rows in app.transfers.slots, and duplicates, existing files and the 500-row limit are handled.
 * It also covers row text, menu actions on the selected record, server answers that move rows
 * between states, periodic requests while logged in, and saving and loading transfer.txt. The
 * fixture logs in with a ServerEnd, so requests and retries show up as frames. Rows come from
 * search results added with offer() and requested by index.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "net/transfer_names.h"
#include "net/wire.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/scripted_peer.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct ListFixture : ::testing::Test, AppFixture {
    ServerEnd server;
    std::string in;
    ListFixture() {
        in = home.str() + "/.ph/quavern/in/";
        // The incoming directory is under the fixture's home, so every local path below is in +
        // name.
        log_in_for_downloads(app, server, in);
        register_transfer_handlers(app);
    }
    // The new result's index is what request() takes. Speed 8 shows as "DSL" in rows.
    int offer(const std::string& name, long long size, const std::string& user = "alice",
              int speed = 8) {
        auto r = std::make_unique<SearchResult>();
        r->filename = name;
        r->size = size;
        r->user = user;
        r->link_speed = speed;
        app.search.results.push_back(std::move(r));
        return int(app.search.results.size()) - 1;
    }
    void request(int index) { request_download(app, DownloadSource::search, index); }
    // at() throws on a bad index, so a missing slot fails the test instead of reading past the
    // vector.
    TransferRecord& slot(int i) { return *app.transfers.slots.at(i); }
    std::vector<std::string>& rows() { return view.lists["ls_transfer_in"]; }
    void write_file(const std::string& path, std::size_t size) {
        std::ofstream(path, std::ios::binary) << std::string(size, 'a');
    }
    std::string last_box() { return view.boxes.empty() ? "" : view.boxes.back().second; }
    // Picks the record in that slot (none for -1 or an empty slot), then the menu item.
    void menu(const char* item, int selected) {
        auto& slots = app.transfers.slots;
        // The selection stores the record's id, not its slot index; 0 means nothing is picked. The
        // picked-row test below depends on this.
        app.transfers.selected =
            selected >= 0 && selected < int(slots.size()) ? slots[std::size_t(selected)]->id : 0;
        handle_event(app, ui_event(item, UiEvent::Menu));
    }
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(LocalName, OnlySafeNamesInsideTheIncomingDirectory) {
    struct Case {
        std::string remote, local;
    };
    // Only the last backslash component is kept. Spaces, ':', '?', '/' and each non-ASCII byte
    // become '_'. An empty result, "." or ".." becomes underscores, never a path step. A
    // 60-character name is cut to 47 by shortening the stem, so ".mp3" survives.
    Case cases[] = {
        {"C:\\My Music\\Song: Best?.mp3", "Song__Best_.mp3"},
        {"plain-name_1.mp3", "plain-name_1.mp3"},
        {"a\\b\\", "_"},
        {"\\\\\\", "_"},
        {"", "_"},
        {"x\\..", "__"},
        {".", "_"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {std::string(56, 'n') + ".mp3", std::string(43, 'n') + ".mp3"},
        {"caf\xc3\xa9.mp3", "caf__.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_file_name(c.remote), c.local) << c.remote;
}

TEST(ParseNumber, LeadingDigitsClampedNeverOverflowing) {
    // Leading spaces are skipped and reading stops at the first non-digit. A value beyond the
    // range, even one too long for any integer, is clamped to the nearest bound.
    EXPECT_EQ(parse_number("  42abc", 0, 100), 42);
    EXPECT_EQ(parse_number("-7", -10, 10), -7);
    EXPECT_EQ(parse_number("x1", 0, 100), 0);
    EXPECT_EQ(parse_number("99999999999999999999999999", 0, 1000), 1000);
    EXPECT_EQ(parse_number("-99999999999999999999999999", -5, 1000), -5);
}

TEST_F(ListFixture, RequestMakesAPendingRowAndRefusesDuplicates) {
    int song = offer("d\\Song.mp3", 3456789);
    request(song);
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    EXPECT_EQ(slot(0).state, TransferState::pending);
    EXPECT_EQ(slot(0).number, 1);
    EXPECT_EQ(slot(0).expected_size, 3456789);
    EXPECT_EQ(slot(0).local_path, in + "Song.mp3");
    // Columns: local name, size with thousands separators, user, state, speed label, then three
    // columns left empty while pending.
    EXPECT_EQ(rows(), std::vector<std::string>{"Song.mp3\t3,456,789\talice\tPending\tDSL\t\t\t"});

    request(song);
    EXPECT_EQ(last_box(), "You're already downloading this file...");
    // Duplicates are judged per user, so the same file from bob is a second row.
    request(offer("d\\Song.mp3", 3456789, "bob")); // another user is another transfer
    EXPECT_EQ(app.transfers.slots.size(), 2u);

    slot(0).state = TransferState::done;
    slot(0).received = slot(0).expected_size;
    request(song);
    EXPECT_EQ(last_box(), "You already have successfully downloaded this file !");

    // An incomplete earlier attempt resumes instead of a new row.
    slot(0).received = 1000;
    slot(0).error = error_incomplete;
    // The incomplete row is reused in place: offset takes the 1000 received bytes and the error is
    // cleared.
    request(song);
    EXPECT_EQ(app.transfers.slots.size(), 2u);
    EXPECT_EQ(slot(0).state, TransferState::pending);
    EXPECT_EQ(slot(0).offset, 1000);
    EXPECT_EQ(slot(0).error, 0);

    // While not on a normal server, no request is made; indexes -1 and 99 are also ignored.
    app.nap.kind = kind_redirector; // not online: nothing at all
    request(offer("new.mp3", 5));
    request(-1);
    request(99);
    EXPECT_EQ(app.transfers.slots.size(), 2u);
}

// The same song from two users: two files, never one written by both.
TEST_F(ListFixture, ALocalFileAnotherRowHoldsGetsANumberedName) {
    request(offer("d\\Song.mp3", 100, "alice"));
    request(offer("e\\Song.mp3", 200, "bob"));
    // Numbering skips names held by other rows and names already on disk: Song-2 is taken by bob's
    // row and Song-3 by the file, so carol gets Song-4.
    write_file(in + "Song-3.mp3", 5); // a file of the same name already on the disk
    request(offer("Song.mp3", 300, "carol"));
    request(offer("NoDot", 300, "carol"));
    request(offer("NoDot", 300, "dave"));
    ASSERT_EQ(app.transfers.slots.size(), 5u);
    EXPECT_EQ(slot(0).local_path, in + "Song.mp3");
    EXPECT_EQ(slot(1).local_path, in + "Song-2.mp3");
    EXPECT_EQ(slot(2).local_path, in + "Song-4.mp3");
    // With no extension the number is appended, as in NoDot-2.
    EXPECT_EQ(slot(4).local_path, in + "NoDot-2");
    // Numbered names avoid every question or message box.
    EXPECT_TRUE(view.boxes.empty());

    // A finished row no longer holds its file: the existing-file questions take over.
    slot(0).state = TransferState::done;
    slot(0).received = 100;
    // The finished file now exists with the same size, so the request is refused instead of
    // numbered.
    write_file(in + "Song.mp3", 100);
    request(offer("f\\Song.mp3", 100, "erin"));
    EXPECT_EQ(last_box(), "You already have this file...");
    EXPECT_EQ(app.transfers.slots.size(), 5u);
}

TEST_F(ListFixture, ExistingLocalFiles) {
    write_file(in + "same.mp3", 100);
    request(offer("same.mp3", 100));
    EXPECT_EQ(last_box(), "You already have this file...");

    write_file(in + "big.mp3", 200); // larger: overwritten without a question
    request(offer("big.mp3", 100));
    EXPECT_TRUE(view.asks.empty());
    EXPECT_EQ(slot(0).offset, 0);

    // A smaller existing file is offered for resume, with answer 1 chosen. Offset and received
    // both start at its 40 bytes.
    write_file(in + "half.mp3", 40);
    view.ask_answers.push_back({1, ""}); // Resume
    request(offer("half.mp3", 100));
    ASSERT_EQ(view.asks.size(), 1u);
    EXPECT_EQ(view.asks[0].title, "Transfer");
    EXPECT_EQ(*view.asks[0].message, "This file already exist ?");
    EXPECT_EQ(*view.asks[0].text, in + "half.mp3");
    EXPECT_EQ(*view.asks[0].button3, "Overwrite");
    EXPECT_EQ(slot(1).offset, 40);
    EXPECT_EQ(slot(1).received, 40);
    EXPECT_EQ(rows()[1], "half.mp3\t40 / 100\talice\tPending\tDSL\t\t\t");

    // Rename to the same path asks again; then the new path is taken as it is.
    write_file(in + "part.mp3", 10);
    // Answers are consumed in order. The first names the same path again, so the question repeats;
    // the second path does not exist and is used with offset 0.
    view.ask_answers.push_back({0, in + "part.mp3"});
    view.ask_answers.push_back({0, in + "other.mp3"});
    request(offer("part.mp3", 100));
    EXPECT_EQ(slot(2).local_path, in + "other.mp3");
    EXPECT_EQ(slot(2).offset, 0);

    // A directory in the way: its size cannot be read, so only Rename or Overwrite.
    ::mkdir((in + "dir.mp3").c_str(), 0700);
    // No answer is queued, so the dialog closes without a button and the file is overwritten.
    request(offer("dir.mp3", 100)); // closed without a button: overwrite
    EXPECT_FALSE(view.asks.back().button3.has_value());
    EXPECT_EQ(*view.asks.back().button2, "Overwrite");
    EXPECT_EQ(slot(3).local_path, in + "dir.mp3");
}

TEST_F(ListFixture, TableLimitReusesTheLastDoneSlot) {
    // max_transfers is 500, as the size check shows.
    for (int i = 0; i < max_transfers; ++i)
        request(offer("f" + std::to_string(i) + ".mp3", 10));
    ASSERT_EQ(app.transfers.slots.size(), 500u);
    request(offer("one-more.mp3", 10));
    EXPECT_EQ(last_box(), "You've reached the maximum number of transfer (500) !");
    // Of the two done rows, slot 9, the later one, is reused. Its number 501 continues the counter
    // instead of restarting.
    slot(7).state = TransferState::done;
    slot(9).state = TransferState::done;
    request(offer("one-more.mp3", 10));
    EXPECT_EQ(app.transfers.slots.size(), 500u);
    EXPECT_EQ(slot(9).filename, "one-more.mp3");
    EXPECT_EQ(slot(9).number, 501);
    EXPECT_EQ(rows().size(), 500u);
    EXPECT_EQ(rows()[9].substr(0, 13), "one-more.mp3\t");
}

// Link speed 7 shows as "Cable". The numbered states here are 2 Connecting, 4 Downloading, 5
// Pending, 6 Queued and 7 Done; errors 9, 14 and 15 show as Incomplete, User Offline and Canceled.
TEST(TransferRow, EveryStateHasItsColumns) {
    TransferRecord t;
    t.filename = "dir\\a.mp3";
    t.user = "u";
    t.link_speed = 7;
    t.size = 2000000;
    t.expected_size = 1000000;
    t.start_time = 1000;
    struct Case {
        int state, error;
        long long offset, received;
        const char* row;
    };
    Case cases[] = {
        {4, 0, 0, 250000,
         "a.mp3\t250,000 / 1,000,000\tu\tDownloading\tCable\t25.0%\t25.00K/s\t0:00:30"},
        {7, 0, 0, 1000000, "a.mp3\t1,000,000\tu\tDone\tCable\t\t100.00K/s\t"},
        {7, 9, 0, 250000, "a.mp3\t250,000 / 1,000,000\tu\tIncomplete\tCable\t\t25.00K/s\t"},
        {7, 15, 300, 300, "a.mp3\t300 / 1,000,000\tu\tCanceled\tCable\t\t\t"},
        {7, 14, 0, 0, "a.mp3\t2,000,000\tu\tUser Offline\tCable\t\t\t"},
        {5, 0, 0, 0, "a.mp3\t2,000,000\tu\tPending\tCable\t\t\t"},
        {6, 0, 500, 500, "a.mp3\t500 / 2,000,000\tu\tQueued\tCable\t\t\t"},
        {2, 0, 0, 0, "a.mp3\t2,000,000\tu\tConnecting\tCable\t\t\t"},
    };
    for (const Case& c : cases) {
        t.state = TransferState(c.state);
        t.error = TransferError(c.error);
        t.offset = c.offset;
        t.received = c.received;
        // At time 1010 with start 1000, 10 units have passed. 250,000 of 1,000,000 is 25.0%, and
        // 250,000/10 = 25,000 bytes a unit shows as 25.00K/s. The remaining 750,000 at that rate
        // takes 30, shown as 0:00:30.
        EXPECT_EQ(transfer_row_text(t, 1010), c.row) << c.state << "/" << c.error;
    }
    t.state = TransferState::downloading;
    t.received = 0;
    t.expected_size = 0; // no size yet, no time passed: no division by zero
    EXPECT_EQ(transfer_row_text(t, 1000),
              "a.mp3\t0 / 0\tu\tDownloading\tCable\t0.0%\t0.00K/s\t0:00:00");
}

TEST_F(ListFixture, MenuOperations) {
    // Six rows: b is downloading with 30 bytes on disk, d and e finished, f ended incomplete.
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3"})
        request(offer(name, 100));
    write_file(in + "b.mp3", 30);
    slot(1).state = TransferState::downloading;
    slot(1).received = 30;
    slot(3).state = slot(4).state = TransferState::done; // successful
    slot(5).state = TransferState::done;
    slot(5).error = error_incomplete;

    menu("mn_transfer_cancel", 1);
    EXPECT_EQ(slot(1).state, TransferState::done);
    EXPECT_EQ(slot(1).error, error_canceled);
    // Log lines use the row number in brackets, so slot 1 prints [2].
    EXPECT_TRUE(view.has_line("[2] Transfer canceled !"));
    EXPECT_TRUE(view.has_line("[2] Disconnected !"));
    EXPECT_TRUE(exists(in + "b.mp3")); // a canceled file stays

    std::string played;
    app.hooks.play_file_alone = [&](App&, const std::string& path) { played = path; };
    // a has received nothing, so play does nothing; the gesture on row 1 plays b.
    menu("mn_transfer_play", 0); // nothing received yet
    EXPECT_EQ(played, "");
    handle_event(app, ui_event("ls_transfer_in", UiEvent::Gesture, 1, 1, 2));
    EXPECT_EQ(played, in + "b.mp3");

    // Only successful done rows go (d and e), leaving a, b, c, f.
    menu("mn_transfer_clears", -1); // slots 3 and 4, one after the other
    ASSERT_EQ(app.transfers.slots.size(), 4u);
    EXPECT_EQ(slot(3).filename, "f.mp3");
    EXPECT_EQ(rows().size(), 4u);
    // The clear that drops canceled and incomplete rows keeps their files on disk.
    menu("mn_transfer_clearu", -1); // b (canceled) and f (incomplete)
    ASSERT_EQ(app.transfers.slots.size(), 2u);
    EXPECT_TRUE(exists(in + "b.mp3"));

    write_file(in + "a.mp3", 5);
    // Deleting removes the row and its local file, and clears the selection.
    menu("mn_transfer_delete", 0);
    EXPECT_TRUE(view.has_line("[1] Transfer aborted !"));
    EXPECT_FALSE(exists(in + "a.mp3"));
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    EXPECT_EQ(slot(0).filename, "c.mp3");
    EXPECT_EQ(rows(), std::vector<std::string>{"c.mp3\t100\talice\tPending\tDSL\t\t\t"});
    EXPECT_EQ(app.transfers.selected, 0u); // the deleted row is no longer picked
    // Slot 3 no longer exists, so nothing is picked and nothing is deleted.
    menu("mn_transfer_delete", 3);         // empty slot: nothing
    EXPECT_EQ(app.transfers.slots.size(), 1u);
}

// A full table gives the last Done record's slot to a new download: a row picked before
// names the record that went, never the one that came (its file would be deleted).
TEST_F(ListFixture, APickedRowNamesItsRecordNotItsSlot) {
    for (int i = 0; i < max_transfers; ++i) {
        auto t = std::make_unique<TransferRecord>();
        t->state = TransferState::done;
        t->filename = "old" + std::to_string(i) + ".mp3";
        // add_transfer fills the table directly with 500 done records.
        add_transfer(app, std::move(t));
    }
    handle_event(app, ui_event("ls_transfer_in", UiEvent::Gesture, max_transfers - 1, 2, 1));
    // The table is full, so the new download takes the last done record's slot, the one picked
    // above.
    request(offer("new.mp3", 100));
    ASSERT_EQ(slot(max_transfers - 1).filename, "new.mp3");
    EXPECT_EQ(rows().back(), "new.mp3\t100\talice\tPending\tDSL\t\t\t");
    write_file(in + "new.mp3", 5);
    // The picked id belongs to the record that was replaced, so delete and cancel find nothing.
    // The new file stays and its row stays pending.
    handle_event(app, ui_event("mn_transfer_delete", UiEvent::Menu));
    handle_event(app, ui_event("mn_transfer_cancel", UiEvent::Menu));
    EXPECT_TRUE(exists(in + "new.mp3"));
    EXPECT_EQ(slot(max_transfers - 1).state, TransferState::pending);
    EXPECT_EQ(rows().size(), std::size_t(max_transfers));
}

TEST_F(ListFixture, MenuStatesFollowSelectionAndConnection) {
    request(offer("a.mp3", 100));
    handle_event(app, ui_event("ls_transfer_in", UiEvent::Gesture, 0, 2, 1));
    EXPECT_EQ(view.popups, std::vector<std::string>{"mn_transfer"});
    // Menu items are enabled when the menu opens, from the picked row and the connection state.
    handle_event(app, ui_event("mn_transfer", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_transfer_play"]);
    EXPECT_TRUE(view.enabled["mn_transfer_cancel"]);
    app.nap.state = nap_connected;
    handle_event(app, ui_event("mn_transfer", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_transfer_retry"]);
    EXPECT_TRUE(view.enabled["mn_transfer_hotlist"]);
    EXPECT_TRUE(view.enabled["mn_transfer_clears"]);
}

TEST_F(ListFixture, ServerAnswersMoveMatchingPendingRows) {
    request(offer("x\\A.mp3", 100, "alice"));
    request(offer("x\\B.mp3", 100, "bob"));
    request(offer("x\\C.mp3", 100, "carol"));
    // User names match case-sensitively, so ALICE leaves alice's row pending.
    transfer_download_ack(app, tokenize("ALICE 16777343 6699 \"x\\A.mp3\" md5 3")); // case
    EXPECT_EQ(slot(0).state, TransferState::pending);
    transfer_download_ack(app, tokenize("alice 16777343 6699 \"x\\A.mp3\" md5 3"));
    EXPECT_EQ(slot(0).state, TransferState::connect);
    // The address is stored as given; the port is stored in network order.
    EXPECT_EQ(slot(0).peer_address, 16777343UL);
    EXPECT_EQ(slot(0).peer_port, htons(6699));
    EXPECT_EQ(slot(0).link_speed, 3);
    transfer_download_ack(app, tokenize("alice 16777343 6699 \"x\\A.mp3\" md5 3")); // not Pending
    // Port 0 from bob, with no data port of ours, marks both sides firewalled. The out-of-range
    // speed 99 is stored as 0.
    transfer_download_ack(app, tokenize("bob 1 0 \"x\\B.mp3\" md5 99"));
    EXPECT_EQ(slot(1).error, error_both_firewalled); // no data port of ours either
    EXPECT_EQ(slot(1).link_speed, 0);
    EXPECT_TRUE(view.has_line("[2] User bob is firewalled and so are you"));

    transfer_download_queued(app, tokenize("carol \"x\\C.mp3\""));
    EXPECT_EQ(slot(2).state, TransferState::queued);
    EXPECT_TRUE(view.has_line("[3] Download has been queued."));
    // A queued row waits: still queued after 20 units, pending again after 21.
    clock.advance(20);
    run_transfers(app, true);
    EXPECT_EQ(slot(2).state, TransferState::queued);
    clock.advance(1);
    // frames() drains what was sent, so the next call holds only the new request.
    server.frames();
    run_transfers(app, true); // back to Pending, and asks at once
    EXPECT_EQ(slot(2).state, TransferState::pending);
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 203);
    EXPECT_EQ(frames[0].payload, "carol \"x\\C.mp3\"");
    EXPECT_EQ(rows()[2], "C.mp3\t100\tcarol\tPending\tDSL\t\t\t");

    transfer_download_error(app, tokenize("carol \"x\\C.mp3\""));
    EXPECT_EQ(slot(2).error, error_offline);
    EXPECT_TRUE(view.has_line("[3] User carol is not connected anymore !"));
    // After the offline error the row stays done through 60 units, then returns to pending with
    // its error cleared.
    clock.advance(60);
    run_transfers(app, true);
    EXPECT_EQ(slot(2).state, TransferState::done);
    clock.advance(1);
    run_transfers(app, true);
    EXPECT_EQ(slot(2).state, TransferState::pending);
    EXPECT_EQ(slot(2).error, 0);
}

TEST_F(ListFixture, PendingRowsAskEverySixteenSecondsWhileOnline) {
    request(offer("a\\Song.mp3", 100, "alice"));
    run_transfers(app, false);
    // The first run asks for the row at once and logs it.
    EXPECT_TRUE(view.has_line("[1] Initiating download of \"Song.mp3\" from user alice ..."));
    EXPECT_EQ(server.frames().size(), 1u);
    clock.advance(15);
    run_transfers(app, false);
    EXPECT_TRUE(server.frames().empty());
    clock.advance(1);
    // Logged in is required: connected alone sends nothing, even though 16 units have passed.
    app.nap.state = nap_connected;
    run_transfers(app, false);
    EXPECT_TRUE(server.frames().empty());
    app.nap.state = nap_logged_in;
    run_transfers(app, false);
    EXPECT_EQ(server.frames().size(), 1u);
    // The label counts the row while it is unfinished and drops to 0 once it is done.
    EXPECT_EQ(view.texts["lb_transfer_in"], "Inbound Transfers: 1");
    slot(0).state = TransferState::done;
    run_transfers(app, false);
    EXPECT_EQ(view.texts["lb_transfer_in"], "Inbound Transfers: 0");
}

TEST_F(ListFixture, TransferFileKeepsOnlyUnfinishedRows) {
    app.settings.autoload_transfers = 1;
    for (const char* name : {"new.mp3", "half.mp3", "done.mp3", "full.mp3", "gone.mp3"})
        request(offer(std::string("dir\\") + name, 100));
    write_file(in + "half.mp3", 40);
    slot(1).received = 40;
    slot(1).state = TransferState::done;
    slot(1).error = error_incomplete;
    slot(2).state = TransferState::done; // successful
    slot(3).received = 100;              // complete
    slot(4).received = 10;               // its file vanished
    // Saved: new (nothing received), half (incomplete, file present) and gone (10 received, no
    // file). Skipped: done.mp3, a successful done row, and full.mp3, fully received.
    save_transfer_list(app);

    std::ifstream saved(user_file(app, "transfer.txt"));
    std::string text((std::istreambuf_iterator<char>(saved)), {});
    // Fields: 0, user, quoted remote name, quoted local path, speed, size, expected size, bytes
    // received.
    EXPECT_EQ(text, "0 alice \"dir\\new.mp3\" \"" + in + "new.mp3\" 8 100 100 0\n" +
                        "0 alice \"dir\\half.mp3\" \"" + in + "half.mp3\" 8 100 100 40\n" +
                        "0 alice \"dir\\gone.mp3\" \"" + in + "gone.mp3\" 8 100 100 10\n");
    struct stat st {};
    ::stat(user_file(app, "transfer.txt").c_str(), &st);
    // The list file is readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    AppFixture next;
    next.app.home_dir = home.str();
    next.app.settings.autoload_transfers = 1;
    ASSERT_EQ(load_transfer_list(next.app), 0);
    auto& slots = next.app.transfers.slots;
    // gone.mp3 was saved but does not load back: it is the line whose nonzero received count has
    // no file. Loaded rows are renumbered from 1.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]->filename, "dir\\new.mp3");
    EXPECT_EQ(slots[1]->number, 2);
    EXPECT_EQ(slots[1]->state, TransferState::pending);
    // half comes back pending with its 40 bytes as the resume offset.
    EXPECT_EQ(slots[1]->offset, 40);
    EXPECT_EQ(slots[1]->link_speed, 8);
    EXPECT_EQ(next.view.lists["ls_transfer_in"][1],
              "half.mp3\t40 / 100\talice\tPending\tDSL\t\t\t");
    EXPECT_EQ(next.app.transfers.counter, 2);
}

TEST_F(ListFixture, ASaveCutByAFullDiskKeepsTheLastWholeTransferFile) {
    app.settings.autoload_transfers = 1;
    request(offer("dir\\one.mp3", 100));
    save_transfer_list(app);
    const std::string path = user_file(app, "transfer.txt");
    const std::string saved = read_bytes(path);
    ASSERT_FALSE(saved.empty());
    for (const char* name : {"dir\\two.mp3", "dir\\three.mp3"})
        request(offer(name, 100));
    {
        // The cap leaves too little room for three lines.
        FileSizeLimit full(saved.size() + 10); // less room than the longer list needs
        save_transfer_list(app);
    }
    // The failed save leaves the earlier file byte for byte, never a cut list.
    EXPECT_EQ(read_bytes(path), saved);
    save_transfer_list(app); // room again: the whole list
    const std::string whole = read_bytes(path);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3);
}

TEST_F(ListFixture, TransferFileBadLinesAreDropped) {
    app.settings.autoload_transfers = 1;
    std::ofstream out(user_file(app, "transfer.txt"), std::ios::binary);
    // Dropped lines: empty, broken quotes, a non-number, missing fields, a type other than 0, a
    // 2000-character name, and an overflowing size. The line with speed 99 loads with speed 0.
    out << "\n"
        << "0 u \"broken \"" << in << "x.mp3\" 3 10 10 0\n" // broken quotes
        << "0 u \"a\" \"" << in << "y.mp3\" 3 ten 10 0\n"   // not a number
        << "0 u \"a\" \"" << in << "z.mp3\" 3 10\n"         // fields missing
        << "1 u \"a\" \"" << in << "w.mp3\" 3 10 10 0\n"    // not a download
        << "0 u \"a\" \"" << in << "v.mp3\" 99 10 10 0\n"   // speed out of range
        << "0 u \"" << std::string(2000, 'L') << "\" \"p\" 3 10 10 0\n"
        << "0 u \"a\" \"" << in << "s.mp3\" 3 99999999999999999999 10 0\n";
    // 600 good lines exceed the table, so loading stops at 500 rows: v.mp3 and f0 to f498.
    for (int i = 0; i < 600; ++i)
        out << "0 u \"f" << i << "\" \"" << in << "f" << i << ".mp3\" 3 10 10 0\n";
    out.close();
    ASSERT_EQ(load_transfer_list(app), 0);
    auto& slots = app.transfers.slots;
    ASSERT_EQ(slots.size(), 500u);
    EXPECT_EQ(slots[0]->local_path, in + "v.mp3");
    EXPECT_EQ(slots[0]->link_speed, 0);
    EXPECT_EQ(slots[1]->filename, "f0");
    EXPECT_EQ(rows().size(), 500u);
}

// The checksum rides at the end of a transfer.txt line; lines without it (older files) and
// lines whose last field is no checksum still load, without one.
TEST(TransferLine, KeepsTheChecksumAndLoadsOlderLines) {
    TransferRecord t;
    t.user = "alice";
    t.filename = "music\\Song.mp3";
    t.local_path = "/in/Song.mp3";
    t.size = t.expected_size = 5000;
    t.received = 1000;
    t.checksum = "0123456789abcdef0123456789abcdef-5000";
    const std::string line = format_transfer_line(t);
    EXPECT_EQ(line,
              "0 alice \"music\\Song.mp3\" \"/in/Song.mp3\" 0 5000 5000 1000 " + t.checksum + "\n");
    struct Case {
        std::string line, checksum;
    } cases[] = {
        {line.substr(0, line.size() - 1), t.checksum},
        {"0 alice \"music\\Song.mp3\" \"/in/Song.mp3\" 0 5000 5000 1000", ""},
        {"0 alice \"music\\Song.mp3\" \"/in/Song.mp3\" 0 5000 5000 1000 not/a;sum", ""},
    };
    // Parsing accepts a line without a newline, a line with no ninth field, and a ninth field that
    // is no checksum. The last two load with an empty checksum.
    for (const Case& c : cases) {
        TransferLine l;
        ASSERT_TRUE(parse_transfer_line(c.line, l)) << c.line;
        EXPECT_EQ(l.checksum, c.checksum) << c.line;
        EXPECT_EQ(l.received, 1000) << c.line;
    }
    // A checksum with a space or quote would break the line's fields, so it is not written at all.
    t.checksum = "bad \"sum";
    EXPECT_EQ(format_transfer_line(t).find("bad"), std::string::npos);
}
