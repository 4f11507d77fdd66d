// The hot list and browse: hotlist.txt, the table's orders, the pane's actions and the
// server's messages from a scripted index server on loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/startup.h"
#include "core/text.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hotlist.h"
#include "net/hotlist_file.h"
#include "net/transfer_user_actions.h"
#include "support/fixture.h"
#include "support/scripted_peer.h"
#include "support/scripted_server.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

// Keeps only each line's name and alert flag, so a case can be written as a plain list of pairs
// and compared whole, order included.
Lines parsed(std::string_view bytes) {
    Lines out;
    for (const HotlistLine& l : parse_hotlist_text(bytes))
        out.emplace_back(l.name, l.alert);
    return out;
}

// Starts every test logged in to an index server whose end of the socket is `server`, so whatever
// the program sends can be read back as frames. Sounds are on but only recorded, and the incoming
// folder lies under the fixture's home.
struct Hotlist : ::testing::Test, AppFixture {
    ServerEnd server;
    std::vector<int> sounds;
    Hotlist() {
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        app.nap.socket = server.client_socket();
        app.settings.sounds_enabled = 1;
        // Records the sound's number instead of playing it: the alert test expects 3 each time a
        // user comes online.
        app.hooks.play_sound = [this](App&, int n) { sounds.push_back(n); };
        set_field(app.settings.incoming_path, home.str() + "/.ph/quavern/in/");
        register_hotlist_handlers(app);
        register_transfer_handlers(app);
    }
    std::string file() { return user_file(app, "hotlist.txt"); }
    // Each row reads name, a tab, then the speed text, which stays empty while the user is
    // offline.
    std::vector<std::string> tree() { return view.tree_children("tr_hotlist"); }
    std::vector<std::string>& rows() { return view.lists["ls_hotlist"]; }
    void click(const std::string& widget) { handle_event(app, ui_event(widget)); }
    void menu(const std::string& item) { handle_event(app, ui_event(item, UiEvent::Menu)); }
    void gesture(const std::string& widget, int row, int button, int clicks) {
        handle_event(app, ui_event(widget, UiEvent::Gesture, row, button, clicks));
    }
    // A right click on a row, and the menu setting up its items as it opens.
    void right_click(const std::string& widget, int row, const std::string& menu) {
        // Button 2 with one click is the right click. The menu must be the last pop-up opened, and
        // its MenuOpen event then enables or checks the items for that row.
        gesture(widget, row, 2, 1);
        EXPECT_EQ(view.popups.back(), menu);
        handle_event(app, ui_event(menu, UiEvent::MenuOpen));
    }
    // One frame, then what the connection step does once the frames at hand are through.
    void receive(int type, const std::string& payload) {
        // Running the re-sort after every frame makes each frame its own burst, so a test sees the
        // tree as it stands after that one message.
        dispatch_message(app, int(payload.size()), type, payload);
        show_stale_hotlist_order(app);
    }
    void browse_files(const std::string& user, int files) {
        view.texts["tx_hotlist_user"] = user;
        click("bt_hotlist_browse");
        for (int i = 0; i < files; ++i)
            receive(212, user + " \"C:\\mp3\\f" + std::to_string(i) + ".mp3\" md5 " +
                             std::to_string(1000 + i) + " 128 44100 61");
        receive(213, "");
    }
};

} // namespace

// The parser only reads: names that differ in letter case survive it, unlike add_to_hotlist, which
// refuses DAVE next to dave below.
TEST(HotlistFile, LinesAreCutOrSkippedNeverMisread) {
    struct Case {
        const char* what;
        std::string bytes;
        Lines expected;
    };
    // 600 bytes, more than a name may hold: the expected entry keeps the first 499.
    const std::string long_name(600, 'n');
    // Traced: "  dave 0\r" loses its indent and CR, "erin\t1" splits on a tab and needs no final
    // newline, "gina x" reads as no alert, and the 20-digit number still counts as one. In the
    // long line the '1' sits past byte 999, so bob gets no alert.
    Case cases[] = {
        {"plain lines, blanks and CR",
         "bob 1\ncarol\n\n  dave 0\r\nerin\t1", //
         {{"bob", true}, {"carol", false}, {"dave", false}, {"erin", true}}},
        {"any non-zero alert counts",
         "eve 7\nfrank -1\ngina x\nhal 99999999999999999999",
         {{"eve", true}, {"frank", true}, {"gina", false}, {"hal", true}}},
        {"names that differ only in letter case are all kept",
         "Bob 1\nbob 0\nBOB\nbobby 0",
         {{"Bob", true}, {"bob", false}, {"BOB", false}, {"bobby", false}}},
        {"an over-long name is cut", long_name + " 1\n", {{long_name.substr(0, 499), true}}},
        // The tail past 999 bytes is dropped with its line, not read as another entry.
        {"an over-long line loses its tail",
         "bob" + std::string(1100, ' ') + "1 tail\ncarol 1",
         {{"bob", false}, {"carol", true}}},
        {"binary junk",
         std::string("\x01\xff 1\n\0hidden 1\nzed\0junk 1\n \t\v\f\n", 31),
         {{"\x01\xff", true}, {"zed", false}}},
        {"empty file", "", {}},
    };
    // The junk case is built with an explicit length of 31 so its NUL bytes stay in the string. A
    // line opening with NUL is skipped, "zed\0junk 1" ends at the NUL so zed has no alert, and a
    // line of only blank characters is skipped.
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.bytes), c.expected) << c.what;

    // 600 valid lines, but only the first 500 are kept, so the last entry is u499 rather than
    // u599.
    std::string many;
    for (int i = 0; i < 600; ++i)
        many += "u" + std::to_string(i) + " 0\n";
    Lines full = parsed(many);
    ASSERT_EQ(full.size(), 500u);
    EXPECT_EQ(full.back().first, "u499");
}

// The file is rewritten on each add or remove, in table order, with an explicit 0 or 1 for every
// alert.
TEST_F(Hotlist, FileFollowsEveryChangeAndGoesWhenEmpty) {
    std::ofstream(file()) << "zoe 1\nbob 0\nCarol\n";
    ASSERT_EQ(load_hotlist(app), 0);
    // Loading sorts with letter case ignored, so Carol falls between bob and zoe.
    EXPECT_EQ(tree(), (std::vector<std::string>{"bob\t", "Carol\t", "zoe\t"}));

    // The padded name is trimmed, while the repeat, the name with a space and the empty name are
    // all refused, so only dave is added.
    add_to_hotlist(app, " dave ");
    add_to_hotlist(app, "DAVE"); // taken, letter case aside
    add_to_hotlist(app, "two words");
    add_to_hotlist(app, "");
    // Carol was read without an alert field and is written back as "Carol 0".
    EXPECT_EQ(read_bytes(file()), "bob 0\nCarol 0\ndave 0\nzoe 1\n");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The alert reaches the file with the next change that saves it.
    toggle_hotlist_alert(app, 0);
    // Index 0 is bob, the first row in name order, which is why the later save shows "bob 1".
    EXPECT_EQ(read_bytes(file()), "bob 0\nCarol 0\ndave 0\nzoe 1\n");
    add_to_hotlist(app, "erin");
    EXPECT_EQ(read_bytes(file()), "bob 1\nCarol 0\ndave 0\nerin 0\nzoe 1\n");
    // Removing the last entry deletes the file rather than leaving it empty, so stat fails below.
    while (!app.hotlist.entries.empty())
        remove_hotlist_entry(app, 0);
    EXPECT_TRUE(tree().empty());
    EXPECT_NE(::stat(file().c_str(), &st), 0);

    // A missing file changes nothing.
    add_to_hotlist(app, "kept");
    ::unlink(file().c_str());
    // load reports -1 and the table in memory still holds "kept".
    EXPECT_EQ(load_hotlist(app), -1);
    EXPECT_EQ(tree(), std::vector<std::string>{"kept\t"});
}

// main_window_setup loads the file into bob then zoe. main_window_closed writes the table back
// even though nothing saved it since.
TEST(HotlistStartup, ReadAtStartWrittenAtClose) {
    AppFixture f;
    std::ofstream(user_file(f.app, "hotlist.txt")) << "zoe 0\nbob 1\n";
    main_window_setup(f.app, 1);
    EXPECT_EQ(f.view.tree_children("tr_hotlist"), (std::vector<std::string>{"bob\t", "zoe\t"}));
    // entries[1] is zoe once the table is sorted.
    f.app.hotlist.entries[1]->alert = true; // a change not saved yet
    main_window_closed(f.app);
    EXPECT_EQ(read_bytes(user_file(f.app, "hotlist.txt")), "bob 1\nzoe 1\n");
}

// The 500 entries are pushed straight into the table, bypassing add and its saves and frames. The
// 501st add is refused before a 207 frame, which a logged-in add otherwise sends, can reach the
// server.
TEST_F(Hotlist, TableStopsAtFiveHundred) {
    for (int i = 0; i < 500; ++i) {
        app.hotlist.entries.push_back(std::make_unique<HotlistEntry>());
        app.hotlist.entries.back()->name = "u" + std::to_string(i);
    }
    add_to_hotlist(app, "one_more");
    EXPECT_EQ(app.hotlist.entries.size(), 500u);
    EXPECT_TRUE(server.frames().empty());
}

TEST_F(Hotlist, HeaderButtonsAndOnlineChangesKeepTheOrder) {
    for (const char* name : {"carol", "Bob", "alice", "dan"})
        add_to_hotlist(app, name);
    // Names match with letter case ignored, so CAROL sets carol online. Speed 3 shows as 33.6 and
    // speed 10 as T3.
    receive(209, "dan 3");
    receive(209, "CAROL 10");
    // Order 0: only the rows change, in place.
    EXPECT_EQ(tree(), (std::vector<std::string>{"alice\t", "Bob\t", "carol\tT3", "dan\t33.6"}));

    struct Step {
        const char* button;
        int order;
        std::vector<std::string> rows;
    };
    // The user button moves between order 0 (by name) and order 1 (online first) and goes from
    // order 2 back to 0. The connection button picks order 2, whose rows match order 1 for these
    // two speeds.
    Step steps[] = {
        {"bt_hotlist_user", 1, {"carol\tT3", "dan\t33.6", "alice\t", "Bob\t"}},
        {"bt_hotlist_user", 0, {"alice\t", "Bob\t", "carol\tT3", "dan\t33.6"}},
        {"bt_hotlist_connection", 2, {"carol\tT3", "dan\t33.6", "alice\t", "Bob\t"}},
        {"bt_hotlist_user", 0, {"alice\t", "Bob\t", "carol\tT3", "dan\t33.6"}},
        {"bt_hotlist_user", 1, {"carol\tT3", "dan\t33.6", "alice\t", "Bob\t"}},
    };
    for (const Step& s : steps) {
        click(s.button);
        EXPECT_EQ(int(app.settings.hotlist_sort), s.order) << s.button;
        EXPECT_EQ(tree(), s.rows) << s.button << " -> " << s.order;
    }
    // Order 1: a user coming online joins the online block, one going offline leaves it.
    receive(209, "bob 99"); // an unknown speed reads as 0
    // carol goes offline: she drops into the offline block after alice and loses her speed text.
    receive(210, "carol");
    EXPECT_EQ(tree(),
              (std::vector<std::string>{"Bob\tUnknown", "dan\t33.6", "alice\t", "carol\t"}));
    // Image 1 marks an online row and 0 an offline one. No entry has an alert, so no sound plays.
    EXPECT_EQ(view.trees["tr_hotlist"][0].image, 1);
    EXPECT_EQ(view.trees["tr_hotlist"][3].image, 0);
    EXPECT_TRUE(sounds.empty());
}

// At log-in the server reports every online user of a full list in one burst: the tree is
// sorted once for the burst, not once per user.
TEST_F(Hotlist, ABurstOfOnlineChangesSortsTheTreeOnce) {
    // Order 1 makes every online change move rows, which is what a per-frame sort would redo.
    app.settings.hotlist_sort = 1;
    std::vector<std::string> online, offline;
    std::string burst;
    for (int i = 0; i < 500; ++i) {
        std::string name = "u" + std::to_string(i);
        app.hotlist.entries.push_back(std::make_unique<HotlistEntry>());
        app.hotlist.entries.back()->name = name;
        if (i % 2 == 0) burst += frame_bytes(209, name + " 3");
        (i % 2 == 0 ? online : offline).push_back(name);
    }
    // Counts the tree rebuilds up to here, so only those caused by the burst are compared below.
    sort_and_show_hotlist(app);
    const int rebuilds = view.tree_clears["tr_hotlist"];
    // The program's server socket never blocks.
    fcntl(server.client_socket(), F_SETFL, fcntl(server.client_socket(), F_GETFL) | O_NONBLOCK);
    server.send(burst);
    int steps = 0;
    auto all_online = [&] {
        return std::count_if(app.hotlist.entries.begin(), app.hotlist.entries.end(),
                             [](auto& e) { return e->online; }) == 250;
    };
    // The 100-step bound only ends a failing run; the assertion below expects a single step.
    while (!all_online() && steps < 100) {
        connection_step(app);
        ++steps;
    }
    // The burst (2.5 KB) is in the socket before the first step, which takes it whole and
    // sorts after its last frame, not after each.
    ASSERT_EQ(steps, 1);
    EXPECT_EQ(view.tree_clears["tr_hotlist"] - rebuilds, 1);

    // std::sort matches the program's order here because every name is lowercase: "u10" comes
    // before "u2", and the 250 online names precede the offline ones.
    std::sort(online.begin(), online.end());
    std::sort(offline.begin(), offline.end());
    std::vector<std::string> expected;
    for (auto& n : online)
        expected.push_back(n + "\t33.6");
    for (auto& n : offline)
        expected.push_back(n + "\t");
    EXPECT_EQ(tree(), expected);
}

TEST_F(Hotlist, AlertPlaysAndTellsEachTimeTheUserComesOnline) {
    add_to_hotlist(app, "bob");
    app.hotlist.selected = 0;
    // Turns on the alert for the selected entry 0, bob.
    menu("mn_hotlist_alert");
    for (int i = 0; i < 2; ++i) {
        receive(209, "bob 4");
        receive(210, "bob");
    }
    // Each of the two times bob comes online plays sound 3 and opens a box.
    EXPECT_EQ(sounds, (std::vector<int>{3, 3}));
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[1].second, "bob is online.");
    // With sounds off the box still opens, but no sound is recorded.
    app.settings.sounds_enabled = 0;
    receive(209, "bob 4");
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(view.boxes.size(), 3u);
}

TEST_F(Hotlist, BrowseStartsOnceAndOnlyOnline) {
    // Connected but not logged in, so the browse is refused with a box.
    app.nap.state = nap_connected;
    view.texts["tx_hotlist_user"] = "bob";
    click("bt_hotlist_browse");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].second, "You're not connected !");
    EXPECT_FALSE(app.nap.browsing);

    app.nap.state = nap_logged_in;
    view.texts["tx_hotlist_user"] = "";
    // An empty name starts nothing.
    click("bt_hotlist_browse");
    EXPECT_FALSE(app.nap.browsing);

    // Program mode keeps the speed the caller set; Enter in the field resets it.
    app.hotlist.browsed_link_speed = 7;
    view.texts["tx_hotlist_user"] = "bob";
    // The program-mode hook browses the name in the field without touching the speed and shows
    // "Loading ..." until the list ends.
    app.hooks.browse_program_mode(app);
    EXPECT_EQ(app.hotlist.browsed_link_speed, 7);
    EXPECT_EQ(view.texts["lb_hotlist"], "Loading ...");
    EXPECT_FALSE(view.enabled["bt_hotlist_browse"]);
    handle_event(app, ui_event("tx_hotlist_user", UiEvent::Activate)); // still browsing
    EXPECT_EQ(app.hotlist.browsed_link_speed, 7);
    receive(213, "");
    // Frame 213 has ended the browse, so Enter now starts a new one and sets the speed to 0.
    handle_event(app, ui_event("tx_hotlist_user", UiEvent::Activate));
    EXPECT_EQ(app.hotlist.browsed_link_speed, 0);
    auto frames = server.frames();
    // Both 211 frames name bob: one from program mode, one from Enter.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 211);
    EXPECT_EQ(frames[0].payload, "bob");
}

TEST_F(Hotlist, EachHeaderSortsTheBrowseList) {
    view.texts["tx_hotlist_user"] = "bob";
    click("bt_hotlist_browse");
    // Each file leads in one column only.
    receive(212, "bob \"C:\\x\\b.mp3\" m 900 320 22050 10");
    receive(212, "bob \"C:\\x\\A.mp3\" m 100 128 32000 20");
    receive(212, "bob \"c.mp3\" m 5000 64 11025 30");
    receive(212, "bob \"D:\\d.mp3\" m 300 96 48000 400");
    receive(213, "");
    // The default order is by file name with letter case ignored, giving A, b, c, d. Each path is
    // cut after its last backslash, and 20 s shows as 0:20.
    EXPECT_EQ(rows()[0], "A.mp3\t100\t128\t32000\t0:20");
    // Sizes 900+100+5000+300 = 6,300 bytes give 0 Mb, and lengths 10+20+30+400 = 460 s give
    // 0:07:40.
    EXPECT_EQ(view.texts["lb_hotlist"], "Files: 4   Size: 0 Mb   Length: 0:07:40");
    struct Case {
        const char* header;
        const char* first;
    };
    // Number columns put the largest value first: c.mp3 has 5,000 bytes, b.mp3 320 kbps, and d.mp3
    // 48,000 Hz and 400 s.
    Case cases[] = {{"bt_hotlist_filesize", "c.mp3"},
                    {"bt_hotlist_bitrate", "b.mp3"},
                    {"bt_hotlist_freq", "d.mp3"},
                    {"bt_hotlist_length", "d.mp3"},
                    {"bt_hotlist_filename", "A.mp3"}};
    for (const Case& c : cases) {
        click(c.header);
        ASSERT_EQ(rows().size(), 4u);
        EXPECT_EQ(rows()[0].substr(0, 5), c.first) << c.header;
    }
    // d.mp3's 400 s shows as 6:40.
    EXPECT_EQ(rows()[3], "d.mp3\t300\t96\t48000\t6:40");
    // The chosen column again leaves the rows alone.
    rows()[0] = "marked";
    click("bt_hotlist_filename");
    EXPECT_EQ(rows()[0], "marked");

    // Signed numbers are read as sent and count as they are.
    click("bt_hotlist_browse");
    receive(212, "bob \"e.mp3\" m -2000000 -1 -5 -30");
    receive(213, "");
    EXPECT_EQ(rows(), std::vector<std::string>{"e.mp3\t-2,000,000\t-1\t-5\t0:-30"});
    // -2,000,000 bytes come out as -2 Mb, and -30 s as 0:00:-30.
    EXPECT_EQ(view.texts["lb_hotlist"], "Files: 1   Size: -2 Mb   Length: 0:00:-30");
}

// The pump runs while a pop-up menu is open: a user coming online meanwhile moves the rows,
// and the menu still acts on the user it was opened on.
TEST_F(Hotlist, AMenuOpenWhileTheRowsMoveActsOnItsUser) {
    for (const char* name : {"alice", "bob", "carol"})
        add_to_hotlist(app, name);
    // All three are offline, so order 1 keeps alice, bob, carol, and row 1 is bob.
    click("bt_hotlist_user");                   // online first
    right_click("tr_hotlist", 1, "mn_hotlist"); // bob
    receive(209, "carol 3");                    // carol moves to the top, bob stays second...
    receive(209, "alice 3");                    // ...then alice too: bob is third now
    menu("mn_hotlist_remove");
    EXPECT_EQ(tree(), (std::vector<std::string>{"alice\t33.6", "carol\t33.6"}));
}

TEST_F(Hotlist, PopupActionsUseTheirSelection) {
    add_to_hotlist(app, "bob");
    add_to_hotlist(app, "carol");
    // Speed 9 shows as T1.
    receive(209, "carol 9");
    // Reads off the two 207 frames from the adds, so the count below holds only what follows.
    server.frames();

    right_click("tr_hotlist", 5, "mn_hotlist"); // below the rows
    EXPECT_FALSE(view.enabled["mn_hotlist_remove"]);
    EXPECT_FALSE(view.enabled["mn_hotlist_userinfo"]);
    right_click("tr_hotlist", 0, "mn_hotlist"); // bob, offline
    EXPECT_FALSE(view.enabled["mn_hotlist_browse"]);
    EXPECT_FALSE(view.enabled["mn_hotlist_message"]);
    EXPECT_TRUE(view.enabled["mn_hotlist_userinfo"]);
    EXPECT_FALSE(view.checked["mn_hotlist_alert"]);
    gesture("tr_hotlist", 0, 1, 2); // a double click on an offline user does nothing
    EXPECT_FALSE(app.nap.browsing);
    // Sends 603 and then 303, both naming bob.
    menu("mn_hotlist_userinfo");
    menu("mn_hotlist_remove");
    EXPECT_EQ(tree(), std::vector<std::string>{"carol\tT1"});

    gesture("tr_hotlist", 0, 1, 2); // carol, online: browse with her speed, no pane switch
    EXPECT_TRUE(app.nap.browsing);
    EXPECT_EQ(app.hotlist.browsed_link_speed, 9);
    // auto_switch is not set in this fixture, so the pane stays 0; the hooks test sets it and the
    // pane moves to 3.
    EXPECT_EQ(view.pane, 0);
    receive(212, "carol \"C:\\m\\song.mp3\" md5 4321 128 44100 100");
    receive(213, "");
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].type, 603);
    EXPECT_EQ(frames[0].payload, "bob");
    EXPECT_EQ(frames[1].type, 303);
    EXPECT_EQ(frames[1].payload, "bob");
    EXPECT_EQ(frames[2].type, 211);
    EXPECT_EQ(frames[2].payload, "carol");

    // Row 3 lies past the single browse row.
    right_click("ls_hotlist", 3, "mn_browse");
    EXPECT_FALSE(view.enabled["mn_browse_download"]);
    EXPECT_FALSE(view.enabled["mn_browse_hotlist"]);
    right_click("ls_hotlist", 0, "mn_browse");
    EXPECT_TRUE(view.enabled["mn_browse_download"]);
    EXPECT_TRUE(view.enabled["mn_browse_refresh"]);
    // The download takes the full path and the size from the 212 frame, and the speed from the
    // browse, which is 9.
    menu("mn_browse_download");
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    const TransferRecord& t = *app.transfers.slots[0];
    EXPECT_EQ(t.user, "carol");
    EXPECT_EQ(t.filename, "C:\\m\\song.mp3");
    EXPECT_EQ(t.size, 4321);
    EXPECT_EQ(t.link_speed, 9);
    menu("mn_browse_hotlist"); // carol is there already
    EXPECT_EQ(app.hotlist.entries.size(), 1u);
    // Refresh browses carol again: the list empties and her speed stays.
    menu("mn_browse_refresh");
    EXPECT_TRUE(app.nap.browsing);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(app.hotlist.browsed_link_speed, 9);
}

TEST_F(Hotlist, OtherPanesReachTheHotListThroughTheHooks) {
    app.settings.auto_switch = 1;
    menu_add_to_hotlist(app, "zed");
    EXPECT_EQ(tree(), std::vector<std::string>{"zed\t"});
    view.pane = 0;
    menu_browse_user(app, "zed", 6);
    // With auto_switch on, the browse moves to pane 3.
    EXPECT_EQ(view.pane, 3);
    EXPECT_EQ(app.hotlist.browsed_user, "zed");
    EXPECT_EQ(app.hotlist.browsed_link_speed, 6);
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 2u);
    // 207 comes from the add and 211 from the browse.
    EXPECT_EQ(frames[0].type, 207);
    EXPECT_EQ(frames[1].type, 211);
}

TEST_F(Hotlist, BrowseIgnoresOtherUsersAndEntriesPastTenThousand) {
    std::string user(200, 'u');
    view.texts["tx_hotlist_user"] = user;
    click("bt_hotlist_browse");
    // The browsed name is cut to 127 bytes.
    EXPECT_EQ(app.hotlist.browsed_user, user.substr(0, 127));
    receive(212, user.substr(0, 127) + " \"a.mp3\" m 1 1 1 1");
    receive(212, "someone \"b.mp3\" m 1 1 1 1");
    receive(212, "\"\" \"\" \"\""); // nothing where fields should be
    // Only the browsed user's well-formed frame adds an entry.
    EXPECT_EQ(app.hotlist.browse.size(), 1u);
    // Blank entries fill the list to 10,000, so the next file from the right user is dropped.
    app.hotlist.browse.resize(10000);
    for (auto& e : app.hotlist.browse)
        if (!e) e = std::make_unique<BrowseEntry>();
    receive(212, user.substr(0, 127) + " \"c.mp3\" m 1 1 1 1");
    EXPECT_EQ(app.hotlist.browse.size(), 10000u);
    receive(213, "");
    EXPECT_EQ(rows().size(), 10000u);
    // The count gets a thousands separator. Only a.mp3 adds length (1 s), since blank entries add
    // 0.
    EXPECT_EQ(view.texts["lb_hotlist"], "Files: 10,000   Size: 0 Mb   Length: 0:00:01");
}

// The whole exchange with a scripted index server: the table announced at login in table
// order, adds and removes, online notices, and a browse.
TEST(HotlistServer, LoginAddRemoveOnlineAndBrowse) {
    AppFixture f;
    ScriptedServer server;
    App& app = f.app;
    set_field(app.settings.user_name, "me");
    // The setting holds the password scrambled, as the program expects to find it.
    set_field(app.settings.password, scramble_text("pw"));
    register_hotlist_handlers(app);
    // bob has no alert field, so it reads as no alert.
    std::ofstream(user_file(app, "hotlist.txt")) << "zoe 1\nbob\nCarol 0\n";
    ASSERT_EQ(load_hotlist(app), 0);
    // Drives the program and the scripted server in turn until done holds. It returns whether done
    // held before run_until gave up.
    auto step_until = [&](const std::function<bool()>& done) {
        return run_until(done, [&] {
            connection_step(app);
            server.poll();
        });
    };
    auto frames_after = [&](std::size_t n) {
        EXPECT_TRUE(step_until([&] { return server.frames().size() >= n; }));
        return server.frames();
    };
    request_connect(app, "127.0.0.1", server.port(), kind_server);
    // The first frame is the login.
    frames_after(1);
    // A type 3 reply logs the program in.
    server.send_frame(3, "");
    auto frames = frames_after(5);
    // After login every entry goes out as a 208 frame in table order, with letter case ignored,
    // followed by one 214.
    std::vector<Frame> expected = {{208, "bob"}, {208, "Carol"}, {208, "zoe"}, {214, ""}};
    EXPECT_EQ(std::vector<Frame>(frames.begin() + 1, frames.end()), expected);

    // Clears what the server holds, so the next count starts from zero.
    server.clear_received();
    add_to_hotlist(app, "dave");
    // Index 0 is bob, the first row in name order.
    app.hotlist.selected = 0;
    handle_event(app, ui_event("mn_hotlist_remove", UiEvent::Menu));
    f.view.texts["tx_hotlist_user"] = "dave";
    handle_event(app, ui_event("bt_hotlist_browse"));
    frames = frames_after(3);
    expected = {{207, "dave"}, {303, "bob"}, {211, "dave"}};
    EXPECT_EQ(frames, expected);

    // ZOE matches zoe, whose alert is on, so the one box appears. dave then goes on and off, so he
    // shows no speed.
    server.send_frame(209, "ZOE 8");
    server.send_frame(209, "dave 2");
    server.send_frame(210, "dave");
    for (int i = 0; i < 12; ++i)
        server.send_frame(212, "dave \"C:\\share\\t" + std::to_string(i) +
                                   ".mp3\" 0123456789abcdef 1500000 128 44100 75");
    server.send_frame(213, "");
    ASSERT_TRUE(step_until([&] { return !app.nap.browsing; }));
    EXPECT_EQ(f.view.tree_children("tr_hotlist"),
              (std::vector<std::string>{"Carol\t", "dave\t", "zoe\tDSL"}));
    ASSERT_EQ(f.view.boxes.size(), 1u);
    EXPECT_EQ(f.view.boxes[0].second, "zoe is online.");
    EXPECT_EQ(f.view.lists["ls_hotlist"].size(), 12u);
    // 12 × 1,500,000 = 18,000,000 bytes give 18 Mb, and 12 × 75 s = 900 s give 0:15:00.
    EXPECT_EQ(f.view.texts["lb_hotlist"], "Files: 12   Size: 18 Mb   Length: 0:15:00");
    // The file was saved after the add and the remove: dave is in it and bob is gone.
    EXPECT_EQ(read_bytes(user_file(app, "hotlist.txt")), "Carol 0\ndave 0\nzoe 1\n");
}
