/*
 * Exercises the search pane against a scripted server socket and a recording window: result
 * messages go straight to search_result as tokenized text, while clicks, menu picks and gestures
 * go through handle_event. Results only collect while app.nap.searching is set, and nothing
 * reaches the tr_search tree until search_end sorts them, redraws the tree, re-enables the find
 * button and clears the flag; search_abort discards them instead. The checks cover the request
 * text, the status label, dropped results, the per-column sorts and the popup menu's actions on
 * the selected row.
 */
#include <gtest/gtest.h>

#include "net/search.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/scripted_peer.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// A UI event as the window sends it for tr_search: the visible row, and an item id in value.
inline UiEvent event(const std::string& widget, UiEvent::Kind kind, int row = -1, int button = 1,
                     int clicks = 1) {
    // Item ids are offset by 100 from rows, so row 0 carries id 100 and the two cannot be
    // confused; with no row (-1) the id is 0.
    UiEvent e = ui_event(widget, kind, row, button, clicks);
    e.value = row < 0 ? 0 : row + 100;
    return e;
}

// Starts each test logged in to a server whose socket is the scripted end, so every frame a
// handler sends can be read back with server.frames(); the incoming path is where downloads
// started from results are placed.
struct SearchFixture : ::testing::Test, AppFixture {
    ServerEnd server;
    SearchFixture() {
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        app.nap.socket = server.client_socket();
        register_search_handlers(app);
        register_transfer_handlers(app);
        set_field(app.settings.incoming_path, home.str() + "/.ph/quavern/in/");
    }
    // One message 201 as the dispatcher hands it over.
    void result(const std::string& name, long long size, int speed, const std::string& user,
                int bitrate = 128, int freq = 44100, int length = 200) {
        // Fields go in the order name, checksum word, size, bitrate, frequency, length, user,
        // address, link speed and a final 0; the name is quoted so that tokenize keeps it as one
        // field even with spaces.
        search_result(app, tokenize("\"" + name + "\" md5 " + std::to_string(size) + " " +
                                    std::to_string(bitrate) + " " + std::to_string(freq) + " " +
                                    std::to_string(length) + " " + user + " 16777343 " +
                                    std::to_string(speed) + " 0"));
    }
    std::vector<std::string> rows() { return view.tree_children("tr_search"); }
};

} // namespace

// Clause order is artist, MAX_RESULTS, title, link speed, bitrate; a max of 9999 is sent as 1000,
// connection index 4 as "7" and index 1 as "10", bitrate 13 as "20", with comparison 1 written "AT
// LEAST", 2 "EQUAL TO" and 3 "AT BEST".
TEST(SearchRequest, ClausesInOrderWithoutTrailingSpace) {
    struct Case {
        const char* artist;
        const char* title;
        int max, conn_op, conn, rate_op, rate;
        const char* request;
    };
    Case cases[] = {
        {"abc", "", 100, 1, 4, 0, 0,
         "FILENAME CONTAINS \"abc\" MAX_RESULTS 100 LINESPEED \"AT LEAST\" \"7\""},
        {"", "xyz", 9999, 0, 0, 0, 0, "MAX_RESULTS 1000 FILENAME CONTAINS \"xyz\""},
        {"a", "b", 10, 2, 1, 3, 13,
         "FILENAME CONTAINS \"a\" MAX_RESULTS 10 FILENAME CONTAINS \"b\" LINESPEED \"EQUAL TO\" "
         "\"10\" BITRATE \"AT BEST\" \"20\""},
        // A comparison without a value (or the reverse) adds nothing.
        {"a", "", 5, 1, 0, 0, 3, "FILENAME CONTAINS \"a\" MAX_RESULTS 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            build_search_request(c.artist, c.title, c.max, c.conn_op, c.conn, c.rate_op, c.rate),
            c.request);
}

// Double quotes typed in the artist are sent as single quotes, keeping the quoted clause intact,
// and bitrate index 4 becomes "128".
TEST_F(SearchFixture, FindSendsTheFormAndBlocksTheButton) {
    view.texts["tx_search_artist"] = "say \"hi\"";
    view.values["ni_search_max"] = 50;
    view.values["cb_search_bitrateop"] = 1;
    view.values["cb_search_bitrate"] = 4;
    handle_event(app, event("bt_search_find", UiEvent::Click));
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 200);
    EXPECT_EQ(frames[0].payload,
              "FILENAME CONTAINS \"say 'hi'\" MAX_RESULTS 50 BITRATE \"AT LEAST\" \"128\"");
    EXPECT_TRUE(app.nap.searching);
    EXPECT_FALSE(view.enabled["bt_search_find"]);
    EXPECT_EQ(view.texts["lb_search"], "Searching ...");

    // A second press while searching sends nothing.
    handle_event(app, event("tx_search_title", UiEvent::Activate));
    EXPECT_TRUE(server.frames().empty());
}

// The fields are empty at first, so even logged in the press does nothing and shows no box; with
// text but only nap_connected the box appears, since a search needs the logged-in state.
TEST_F(SearchFixture, FindRefusedOfflineAndIgnoredWhenEmpty) {
    handle_event(app, event("bt_search_find", UiEvent::Click));
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_FALSE(app.nap.searching);
    app.nap.state = nap_connected;
    view.texts["tx_search_artist"] = "x";
    handle_event(app, event("bt_search_find", UiEvent::Click));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].second, "You're not connected !");
    EXPECT_TRUE(server.frames().empty());
}

// Each pass empties the label first, so a filled label means that result redrew it: the 5th and
// 10th results do, and so does the 7th, the first after the clock moves 0.1 s past the mark, while
// the 6th and 8th do not.
TEST_F(SearchFixture, StatusLineIsThrottledWhileResultsArrive) {
    app.nap.searching = true;
    app.search.label_mark_ns = clock.now_ns();
    std::vector<std::string> seen;
    for (int i = 1; i <= 12; ++i) {
        view.texts["lb_search"] = "";
        if (i == 7) clock.advance(0.1);
        result("f" + std::to_string(i) + ".mp3", i, 1, "u");
        seen.push_back(view.texts["lb_search"]);
    }
    EXPECT_EQ(seen[4], "Searching... Found: 5");
    EXPECT_EQ(seen[5], "");
    EXPECT_EQ(seen[6], "Searching... Found: 7"); // 100 ms passed
    EXPECT_EQ(seen[7], "");
    EXPECT_EQ(seen[9], "Searching... Found: 10");
    EXPECT_TRUE(rows().empty()); // nothing is shown before the end
}

// Numbers parse as far as they can rather than voiding the message: "12x" gives size 12, "abc" a
// bitrate of 0, and a message that stops after the user still counts; only a missing name or user
// drops it.
TEST_F(SearchFixture, BadAndSurplusResultsAreDropped) {
    result("outside.mp3", 1, 1, "u"); // no search running
    EXPECT_TRUE(app.search.results.empty());
    app.nap.searching = true;
    search_result(app, tokenize("\"a.mp3\" md5 12x abc 7 8 zed")); // numbers missing or bad
    // The address 99999999999999999999 overflows and is kept as 0xFFFFFFFF, and link speed 77,
    // outside the table, becomes 0.
    search_result(app, tokenize("\"b.mp3\" md5 -5 -1 2 -75 bob 99999999999999999999 77 1"));
    search_result(app, tokenize("\"\" md5 1 2 3 4 bob 1 1 1")); // no name
    search_result(app, tokenize("\"c.mp3\" md5 1 2 3 4"));      // no user
    ASSERT_EQ(app.search.results.size(), 2u);
    const SearchResult& a = *app.search.results[0];
    EXPECT_EQ(a.size, 12);
    EXPECT_EQ(a.bitrate, 0);
    // Signed numbers are kept as sent, and shown so; only the link speed must index its table.
    const SearchResult& b = *app.search.results[1];
    EXPECT_EQ(b.size, -5);
    EXPECT_EQ(b.bitrate, -1);
    EXPECT_EQ(b.length, -75);
    EXPECT_EQ(b.address, 0xFFFFFFFFUL);
    EXPECT_EQ(b.link_speed, 0);
    // Two results are already held, so only 998 of these 1100 fit under the 1000 cap; search_end
    // then shows all 1000.
    for (int i = 0; i < 1100; ++i)
        result("n.mp3", i, 1, "u");
    EXPECT_EQ(app.search.results.size(), 1000u);
    search_end(app);
    EXPECT_EQ(view.texts["lb_search"], "Returned 1000 results.");
    EXPECT_EQ(rows().size(), 1000u);
}

// The default sort, filename, compares the name after its last backslash without regard to case,
// so both alpha rows precede Zed.mp3. Rows show size 3456789 as "3,456,789", lengths 125 and 200 s
// as "2:05" and "3:20", and link speeds 2, 8 and 10 as "28.8", "DSL" and "T3".
TEST_F(SearchFixture, EndSortsShowsAndUnblocks) {
    app.nap.searching = true;
    view.enabled["bt_search_find"] = false;
    result("C:\\mp3\\Zed.mp3", 3456789, 2, "carol", 192, 48000, 125);
    result("Alpha.mp3", 100, 8, "bob");
    result("x\\y\\alpha.MP3", 100, 10, "Al");
    search_end(app);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"alpha.MP3\t100\t128\t44100\t3:20\tAl\tT3",
                                        "Alpha.mp3\t100\t128\t44100\t3:20\tbob\tDSL",
                                        "Zed.mp3\t3,456,789\t192\t48000\t2:05\tcarol\t28.8"}));
    std::vector<int> images;
    for (auto& item : view.trees["tr_search"])
        images.push_back(item.image);
    EXPECT_EQ(images, (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(view.texts["lb_search"], "Returned 3 results.");
    EXPECT_TRUE(view.enabled["bt_search_find"]);
    EXPECT_FALSE(app.nap.searching);
    search_end(app); // a late end changes nothing
    EXPECT_EQ(rows().size(), 3u);
}

// Numeric columns put the largest value first, and each tie between equal values falls to the
// faster link: at bitrate 128 Bob (speed 4) comes before bob (speed 1), and at length 60 alice (9)
// before Bob (4).
TEST_F(SearchFixture, EachColumnSortsWithItsTieBreak) {
    app.nap.searching = true;
    result("b.mp3", 500, 4, "Bob", 128, 44100, 60);
    result("a.mp3", 500, 9, "alice", 192, 22050, 60);
    result("c.mp3", 900, 1, "bob", 128, 44100, 300);
    search_end(app);
    auto users = [&] {
        std::vector<std::string> out;
        for (auto& r : app.search.results)
            out.push_back(r->user);
        return out;
    };
    struct Case {
        const char* button;
        std::vector<std::string> order;
    };
    Case cases[] = {
        {"bt_search_filesize", {"bob", "alice", "Bob"}}, // largest first, then faster link
        {"bt_search_bitrate", {"alice", "Bob", "bob"}},
        {"bt_search_freq", {"Bob", "bob", "alice"}},
        {"bt_search_length", {"bob", "alice", "Bob"}},
        {"bt_search_connection", {"alice", "Bob", "bob"}},
        {"bt_search_filename", {"alice", "Bob", "bob"}},
    };
    for (const Case& c : cases) {
        handle_event(app, event(c.button, UiEvent::Click));
        EXPECT_EQ(users(), c.order) << c.button;
        // The first tree row must hold the first user, so each new column also redraws the tree.
        EXPECT_EQ(view.tree_children("tr_search")[0].find(c.order[0]) != std::string::npos, true);
    }
    // Filename is sort 0, so the last case leaves the setting there; the user column stores 5.
    EXPECT_EQ(app.settings.search_sort, 0u);
    handle_event(app, event("bt_search_user", UiEvent::Click));
    EXPECT_EQ(users()[0], "alice"); // case-insensitive, "Bob" and "bob" in any order
    EXPECT_EQ(app.settings.search_sort, 5u);

    // The current column, or any column with no results, does nothing.
    view.trees["tr_search"].clear();
    handle_event(app, event("bt_search_user", UiEvent::Click));
    EXPECT_TRUE(rows().empty());
    handle_event(app, event("mn_search_clear", UiEvent::Menu));
    EXPECT_TRUE(app.search.results.empty());
    handle_event(app, event("bt_search_filesize", UiEvent::Click));
    EXPECT_EQ(app.settings.search_sort, 5u);
}

// Abort drops what has arrived, re-enables the find button and leaves the label empty rather than
// showing a count.
TEST_F(SearchFixture, AbortDiscardsARunningSearch) {
    app.nap.searching = true;
    view.enabled["bt_search_find"] = false;
    result("a.mp3", 1, 1, "u");
    search_abort(app);
    EXPECT_TRUE(app.search.results.empty());
    EXPECT_FALSE(app.nap.searching);
    EXPECT_TRUE(view.enabled["bt_search_find"]);
    EXPECT_EQ(view.texts["lb_search"], "");
}

// Gesture arguments are row, button and clicks: one press of button 1 selects nothing, button 2
// selects the row and pops mn_search, and a button 1 double click downloads.
TEST_F(SearchFixture, GesturesSelectAndTheMenuFollowsTheConnection) {
    app.nap.searching = true;
    result("Music\\Song: Best?.mp3", 4000, 7, "dave");
    search_end(app);

    handle_event(app,
                 event("tr_search", UiEvent::Gesture, 0, 1, 1)); // a plain click selects nothing
    EXPECT_EQ(app.search.selected, -1);
    handle_event(app, event("tr_search", UiEvent::Gesture, 0, 2, 1));
    EXPECT_EQ(app.search.selected, 0);
    EXPECT_EQ(view.popups, std::vector<std::string>{"mn_search"});

    handle_event(app, event("mn_search", UiEvent::MenuOpen));
    EXPECT_TRUE(view.enabled["mn_search_download"]);
    EXPECT_TRUE(view.enabled["mn_search_browse"]);
    // In a redirector session the download and user-info items go dim while the hotlist item stays
    // enabled.
    app.nap.kind = kind_redirector;
    handle_event(app, event("mn_search", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_search_download"]);
    EXPECT_FALSE(view.enabled["mn_search_userinfo"]);
    EXPECT_TRUE(view.enabled["mn_search_hotlist"]);
    app.nap.kind = kind_server;

    handle_event(app, event("mn_search_userinfo", UiEvent::Menu));
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 603);
    EXPECT_EQ(frames[0].payload, "dave");

    std::string added;
    app.hooks.add_to_hotlist = [&](App&, const std::string& user) { added = user; };
    // With auto_switch set, adding to the hotlist moves the window to pane 3, and the download
    // below moves it to pane 4.
    app.settings.auto_switch = 1;
    handle_event(app, event("mn_search_hotlist", UiEvent::Menu));
    EXPECT_EQ(added, "dave");
    EXPECT_EQ(view.pane, 3);

    handle_event(app, event("tr_search", UiEvent::Gesture, 0, 1, 2)); // double click downloads
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    // The local name drops everything up to the last backslash and turns ':', ' ' and '?' into
    // '_', so "Song: Best?.mp3" becomes "Song__Best_.mp3".
    EXPECT_EQ(app.transfers.slots[0]->local_path, home.str() + "/.ph/quavern/in/Song__Best_.mp3");
    EXPECT_EQ(view.pane, 4);
    // A row past the results is still recorded as selected, but a download from the menu then adds
    // no slot.
    handle_event(app, event("tr_search", UiEvent::Gesture, 5, 2, 1)); // below the last row
    EXPECT_EQ(app.search.selected, 5);
    handle_event(app, event("mn_search_download", UiEvent::Menu));
    EXPECT_EQ(app.transfers.slots.size(), 1u);
}
