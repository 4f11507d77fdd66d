// What each server message does to the console, the tables, the dialogs and the wire.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/console.h"
#include "core/text.h"
#include "net/dispatch.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::SocketPeer;

// Logs in as alice with sounds on. The socket is the program end of a SocketPeer, so whatever the
// dispatcher sends can be read back with server.frames(); the sound hook records each sound number
// in `sounds`.
struct Dispatch : ::testing::Test, AppFixture {
    SocketPeer server;
    std::vector<int> sounds;
    // Counts preferences hook calls made with mode 1 only.
    int preferences_opened = 0;

    Dispatch() {
        set_field(app.settings.user_name, "alice");
        set_field(app.settings.password, scramble_text("pw"));
        app.settings.sounds_enabled = 1;
        app.nap.socket = server.program_fd();
        app.nap.state = nap_logged_in;
        app.hooks.play_sound = [this](App&, int n) { sounds.push_back(n); };
    }
    void receive(int type, const std::string& payload) {
        // The payload length is passed as the frame length, matching what a received frame
        // carries.
        dispatch_message(app, int(payload.size()), type, payload);
    }
    // Adds an entry together with a tree row whose text is the name and a tab with nothing after
    // it. The dispatcher fills in the part after the tab.
    HotlistEntry& add_hotlist(const std::string& user, bool alert = false) {
        app.hotlist.entries.push_back(std::make_unique<HotlistEntry>());
        HotlistEntry& e = *app.hotlist.entries.back();
        e.name = user;
        e.alert = alert;
        e.tree_item = view.tree_insert("tr_hotlist", 0, -1, user + "\t", 0);
        return e;
    }
};

// One message and the single console line it must produce. An empty `line` means no console output
// at all.
struct ConsoleCase {
    int type;
    std::string payload;
    std::string line; // expected console text after the stamp
};

TEST_F(Dispatch, ConsoleMessagesShowTheirExactTexts) {
    // The unknown type prints in decimal and hex with the payload length: 9999 is 270F and "x y"
    // is 3 bytes.
    const ConsoleCase cases[] = {
        {0, "Server is going down", "* Server is going down\n"},
        {404, "some notice", "* some notice\n"},
        {621, "Welcome  to  the \"server\"", "- Welcome  to  the \"server\"\n"},
        {748, "", "* Someone is trying to log in as you.\n"},
        {752, "bob", "-bob- PONG\n"},
        {9999, "x y", "* Unknown [9999/270F] [3] [x y]\n"},
        {301, "ignored", ""},
        {302, "ignored", ""},
        {8, "", ""}, // not registering: dropped
    };
    for (const auto& c : cases) {
        // Cleared before each case so only that message's output is counted.
        view.area_lines.clear();
        receive(c.type, c.payload);
        auto lines = view.lines();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.type;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.type;
        // substr(8) skips the eight-character time stamp that starts each console line.
        EXPECT_EQ(lines[0].substr(8), c.line);
    }
    // None of these messages writes anything back to the server.
    EXPECT_TRUE(server.frames().empty());
}

TEST_F(Dispatch, PrivateMessageGoesToTheSendersWindowWithTheWholeText) {
    // The first word names the sender, and the rest, spaces and quotes kept, is the text, shown in
    // a window opened at slot 0 for bob. An empty payload opens no further window.
    receive(205, "bob hello  \"there\" you");
    ASSERT_TRUE(app.console.windows[0]);
    EXPECT_EQ(app.console.windows[0]->user, "bob");
    EXPECT_TRUE(view.has_line("<bob> hello  \"there\" you\n", 0));
    receive(205, "");
    EXPECT_FALSE(app.console.windows[1]);
}

TEST_F(Dispatch, TraceShowsEveryFrameReceived) {
    app.debug_trace = 1;
    // With tracing on, each received frame is echoed with its type in decimal and hex, its payload
    // length (2) and its payload.
    receive(621, "hi");
    EXPECT_TRUE(view.has_line("<- SRV [621/26D] [2] [hi]\n"));
}

TEST_F(Dispatch, PingsAreAnswered) {
    receive(750, "");
    receive(751, "bob");
    // 750 is answered with a 750 carrying our own name, and 751 from bob with a 752 echoing bob.
    // The second console line is drawn in the colour of kind_own.
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 750);
    EXPECT_EQ(frames[0].payload, "alice");
    EXPECT_EQ(frames[1].type, 752);
    EXPECT_EQ(frames[1].payload, "bob");
    auto lines = view.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(8), "-bob- PING\n");
    EXPECT_EQ(lines[1].substr(8), "*bob* PONG\n");
    EXPECT_EQ(view.area_lines[1].rgb, colour_of_kind(kind_own));
}

// In the connected state each 3 moves to logged in, sends a 208 then a 214 frame and plays sound
// 4. A second 3 repeats all of it rather than being ignored.
TEST_F(Dispatch, LoginAckTwiceAnnouncesTheHotListTwice) {
    add_hotlist("bob");
    app.nap.state = nap_connected;
    receive(3, "");
    receive(3, "");
    std::vector<int> types;
    for (auto& f : server.frames())
        types.push_back(f.type);
    EXPECT_EQ(types, (std::vector<int>{208, 214, 208, 214}));
    EXPECT_EQ(app.nap.state, nap_logged_in);
    EXPECT_EQ(sounds, (std::vector<int>{4, 4}));
}

TEST_F(Dispatch, WrongAccountOpensThePreferencesWithTheReason) {
    struct Case {
        int type;
        std::string payload;
        bool new_user;
        std::string box;
    };
    // 9 and 10 give a box only when new_user is set, and type 0 only for the exact "Invalid
    // Password" text. The box sits on dl_prefs when a preferences hook exists, and on wn_base
    // otherwise.
    const Case cases[] = {
        {9, "", true, "This user name is already registered. Choose a new one."},
        {10, "", true, "This user name is invalid. Choose a new one."},
        {0, "Invalid Password", false, "You password is wrong. Try again."},
        {9, "", false, ""},
        {404, "invalid passwords", false, ""},
    };
    for (bool with_dialog : {false, true}) {
        if (with_dialog)
            app.hooks.open_preferences = [this](App&, int mode) {
                preferences_opened += mode == 1;
            };
        for (const auto& c : cases) {
            view.boxes.clear();
            app.settings.new_user = c.new_user;
            receive(c.type, c.payload);
            if (c.box.empty()) {
                EXPECT_TRUE(view.boxes.empty()) << c.type << c.payload;
                continue;
            }
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].second, c.box);
            EXPECT_EQ(view.boxes[0].first, with_dialog ? "dl_prefs" : "wn_base");
        }
    }
    // Three cases show a box, but only the pass with the hook counts them, each opening the
    // preferences in mode 1.
    EXPECT_EQ(preferences_opened, 3);
}

TEST_F(Dispatch, ServerTextAboutUsersReachesTheRightPlaces) {
    // A 404 text about an unknown user goes to a box and not to the console.
    receive(404, "nobody is not a known user");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].second, "nobody is not a known user");
    EXPECT_FALSE(view.has_line("nobody"));

    // Window 7 belongs to "BoB", and "bob" in the text matches it regardless of case. The notice
    // then goes to the main console and to that window. carol has no window, so window 7 keeps its
    // single line.
    app.console.windows[7] = std::make_unique<MessageWindow>();
    app.console.windows[7]->user = "BoB";
    receive(404, "user bob is not online");
    EXPECT_TRUE(view.has_line("* user bob is not online\n"));
    EXPECT_TRUE(view.has_line("* This user is not connected anymore !\n", 7));
    receive(404, "user carol is not online");
    EXPECT_EQ(view.lines(7).size(), 1u);
}

TEST_F(Dispatch, ServerStatsFillTheInformationLine) {
    // The three numbers are users, files and gigabytes, and the counts get thousands separators.
    // With zero files the part after the own status is dropped. An unparsable payload while idle
    // with no user name gives Offline and "?".
    receive(214, "1234 5678901 12");
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.  Currently 1,234 users "
                                     "sharing 5,678,901 files (12 gigs)");
    receive(214, "1234 0 12");
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.");
    app.nap.state = nap_idle;
    set_field(app.settings.user_name, "");
    receive(214, "garbage");
    EXPECT_EQ(view.texts["lb_info"], "Offline (?) Sharing 0 files.");
}

TEST_F(Dispatch, WhoisFillsTheUserDialog) {
    // Fields are whitespace-separated, with the client name in quotes. Connection time 3725 s
    // shows as 1:02:05 (3600 + 120 + 5), and link speed 8 as DSL.
    receive(604, "bob 1 3725 2 Active 120 1 0 8 \"Quavern v1.0\" 5 6 16777343 6699 0 b@x.org");
    EXPECT_EQ(view.shown_windows, std::vector<std::string>{"dl_user"});
    const std::pair<const char*, const char*> fields[] = {
        {"tx_user_user", "bob"},         {"tx_user_level", "1"},
        {"tx_user_conntime", "1:02:05"}, {"tx_user_channels", "2"},
        {"tx_user_status", "Active"},    {"tx_user_files", "120"},
        {"tx_user_connection", "DSL"},   {"tx_user_client", "Quavern v1.0"},
        {"tx_user_ip", "16777343"},      {"tx_user_email", "b@x.org"}};
    for (auto [widget, text] : fields)
        EXPECT_EQ(view.texts[widget], text) << widget;
    // A negative connection time shows as zero, link speed 99 as Unknown, and a missing email
    // field as empty text.
    receive(604, "short 0 -5 0 x 0 0 0 99");
    EXPECT_EQ(view.texts["tx_user_conntime"], "0:00:00");
    EXPECT_EQ(view.texts["tx_user_connection"], "Unknown");
    EXPECT_EQ(view.texts["tx_user_email"], "");
}

TEST_F(Dispatch, WhowasShowsTheLastConnectionInLocalTime) {
    // TZ is forced to UTC around the receive so the formatted time is fixed. Afterwards it is
    // restored or removed as before, and tzset makes the C library reread it.
    const char* old_tz = std::getenv("TZ");
    std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    receive(605, "bob 2 1000000000");
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].first, "wn_base");
    EXPECT_EQ(view.boxes[0].second,
              "(2) bob was last connected on 09/09/2001 at 01:46:40 (server time)");
}

TEST_F(Dispatch, HotListMessagesChangeOnlyKnownEntries) {
    // Names match in any case, and a stranger changes nothing. Only Bob, whose alert is set, plays
    // sound 3 and gets the online box. Speeds appear after the tab: 8 as DSL, 3 as 33.6.
    HotlistEntry& bob = add_hotlist("Bob", true);
    HotlistEntry& carol = add_hotlist("carol");
    receive(209, "bob 8");
    receive(209, "carol 3");
    receive(209, "stranger 3");
    EXPECT_TRUE(bob.online);
    EXPECT_EQ(bob.link_speed, 8);
    EXPECT_EQ(view.tree_children("tr_hotlist"),
              (std::vector<std::string>{"Bob\tDSL", "carol\t33.6"}));
    EXPECT_EQ(sounds, std::vector<int>{3});
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].second, "Bob is online.");
    // 210 clears online and speed and empties the text after the tab.
    receive(210, "CAROL");
    EXPECT_FALSE(carol.online);
    EXPECT_EQ(carol.link_speed, 0);
    EXPECT_EQ(view.tree_children("tr_hotlist")[1], "carol\t");
}

TEST_F(Dispatch, BrowseEntriesAreKeptForTheBrowsedUserOnly) {
    // While not browsing, entries and the end message are ignored and the status label is never
    // set.
    receive(212, "bob \"a.mp3\" x 1 1 1 1");
    receive(213, "");
    EXPECT_TRUE(app.hotlist.browse.empty());
    EXPECT_EQ(view.texts.count("lb_hotlist"), 0u);

    app.nap.browsing = true;
    app.hotlist.browsed_user = "Bob";
    // Only entries from the browsed user, matched in any case, are kept. Each list row shows the
    // name after the last backslash, the size with separators, bitrate, frequency and length. The
    // totals are 3 × 1,500,000 bytes shown as 4 Mb and 3 × 60 s shown as 0:03:00.
    for (int i = 0; i < 3; ++i)
        receive(212,
                "bob \"C:\\music\\song" + std::to_string(i) + ".mp3\" md5 1500000 128 44100 60");
    receive(212, "carol \"x.mp3\" md5 1 1 1 1");
    EXPECT_EQ(app.hotlist.browse.size(), 3u);
    receive(213, "");
    EXPECT_FALSE(app.nap.browsing);
    EXPECT_EQ(view.texts["lb_hotlist"], "Files: 3   Size: 4 Mb   Length: 0:03:00");
    EXPECT_TRUE(view.enabled["bt_hotlist_browse"]);
    ASSERT_EQ(view.lists["ls_hotlist"].size(), 3u);
    EXPECT_EQ(view.lists["ls_hotlist"][0], "song0.mp3\t1,500,000\t128\t44100\t1:00");
}

TEST_F(Dispatch, BrowseStatusFollowsTheFiveOrTenthOfASecondRule) {
    app.nap.browsing = true;
    app.hotlist.browsed_user = "bob";
    receive(212, "bob \"first.mp3\" m 1 1 1 1"); // the first always shows: no mark yet
    std::vector<std::string> shown;
    // With the clock standing still, entries 2 to 12 show the status only at counts 5 and 10.
    // After the clock moves on by 0.1 s, entry 13 shows even though 13 is not a multiple of five.
    for (int i = 2; i <= 12; ++i) {
        view.texts.erase("lb_hotlist");
        receive(212, "bob \"f.mp3\" m 1 1 1 1");
        if (view.texts.count("lb_hotlist")) shown.push_back(view.texts["lb_hotlist"]);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Loading... Files: 5", "Loading... Files: 10"}));
    clock.advance(0.1);
    receive(212, "bob \"f.mp3\" m 1 1 1 1");
    EXPECT_EQ(view.texts["lb_hotlist"], "Loading... Files: 13");
}

TEST_F(Dispatch, BrowseStopsAtTenThousandEntries) {
    app.nap.browsing = true;
    app.hotlist.browsed_user = "bob";
    // 10001 entries arrive, and the one past 10000 is dropped.
    for (int i = 0; i < 10001; ++i)
        receive(212, "bob \"f.mp3\" m 1 1 1 1");
    EXPECT_EQ(app.hotlist.browse.size(), 10000u);
}

} // namespace
} // namespace quavern
