// Channels against the wire: joining, talking both ways, member lists, topics, kicks, the
// channel list, errors for a window, reconnecting, and what the server may send that is odd.
#include <gtest/gtest.h>

#include <algorithm>

#include "chat/channel_commands.h"
#include "chat/channel_events.h"
#include "chat/channel_message.h"
#include "chat/channel_windows.h"
#include "chat/chat.h"
#include "chat/members.h"
#include "core/charset.h"
#include "core/console.h"
#include "core/text.h"
#include "net/commands.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::Frame;
using test::SocketPeer;

// Counts how the member lists reach the view, to tell rows shown one by one from a list
// shown whole.
struct CountingView : test::RecordingView {
    // inserts counts rows placed one at a time and appends counts lists handed over whole; the two
    // channel-list tests tell the paths apart by these counters alone.
    int inserts = 0, appends = 0;
    // Counts the row, then records it through the base view, so the recorded list reads the same
    // whichever path filled it.
    void list_insert(std::string_view l, int row, const std::string& t) override {
        ++inserts;
        RecordingView::list_insert(l, row, t);
    }
    // Counts the call once, then records each row through the base list_insert with row -1, so
    // tests compare members by content while the counters show how the rows came.
    void list_append(std::string_view l, const std::vector<std::string>& rows) override {
        ++appends;
        for (const std::string& r : rows)
            RecordingView::list_insert(l, -1, r);
    }
};

// home, view and clock are declared before app, and members are built in declaration order, so the
// App is built from a view and clock that already exist. Putting app above them would hand it
// unbuilt objects.
struct Channels : ::testing::Test {
    test::TempDir home;
    CountingView view;
    ManualClock clock;
    App app{view, clock};
    SocketPeer server;
    // Counts only sound 3, the sound a highlighted channel line is expected to play.
    int sounds = 0;

    // The program's socket is the peer's end and the state is already logged in to a server. So
    // commands go out as frames the test reads back through sent(), and no log-in exchange is
    // needed.
    Channels() {
        app.home_dir = home.str();
        set_field(app.settings.user_name, "me");
        // Sounds must be on, or the play_sound hook is never reached and the highlight tests would
        // count zero.
        app.settings.sounds_enabled = 1;
        app.nap.socket = server.program_fd();
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        app.hooks.play_sound = [this](App&, int n) { sounds += n == 3; };
        // Routes "/" lines typed in a channel window through the real run_command, so "/me" and
        // "/topic" from a window send frames instead of only being recorded.
        app.hooks.run_command = [](App& a, const std::string& line) { run_command(a, line); };
        register_chat(app);
    }
    // Hands the payload straight to dispatch_message, with its byte length, as if a whole frame
    // had just been read. That bypasses the socket, unlike server.send_raw followed by
    // connection_step.
    void receive(int type, const std::string& payload) {
        dispatch_message(app, int(payload.size()), type, payload);
    }
    // Joined to a channel with these members; returns its window's id.
    int joined(const std::string& name, std::vector<std::string> nicks = {}) {
        run_command(app, "/join " + name);
        receive(405, name);
        for (const std::string& n : nicks)
            receive(408, name + " " + n + " 10 8");
        receive(409, name);
        return find_channel(app, name);
    }
    std::vector<Frame> sent() { return server.frames(); }
    // The view keys text areas by channel_area(id), so this is the whole text shown in that
    // channel's window.
    std::string text(int id) { return view.area_text[channel_area(id)]; }
    const std::vector<std::string>& members(int id) {
        return view.lists[channel_widget("ls_channel_users", id)];
    }
};

// Each row runs one payload through parse_channel_message. A said line keeps its text as sent,
// double spaces and quotes included, while an action loses only its outer quotes. A 618 listing
// puts its user count in files.
TEST(ChannelMessage, FieldsOfEachMessage) {
    using K = ChannelEventKind;
    struct Case {
        int type;
        std::string payload;
        K kind;
        std::string channel, nick, text;
        long files;
        int speed;
    } cases[] = {
        {405, "#a", K::joined, "#a", "", "", 0, 0},
        {401, "#a", K::parted, "#a", "", "", 0, 0},
        {403, "#a bob hi  \"there\" you", K::said, "#a", "bob", "hi  \"there\" you", 0, 0},
        {824, "#a bob \"waves  slowly\"", K::action, "#a", "bob", "waves  slowly", 0, 0},
        {406, "#a bob 12 8", K::member_joined, "#a", "bob", "", 12, 8},
        {407, "#a bob 12 8", K::member_left, "#a", "bob", "", 12, 8},
        {408, "#a bob -3 11", K::member, "#a", "bob", "", 0, 0}, // bad counts read as 0
        {825, "#a bob x 99999999999", K::names_member, "#a", "bob", "", 0, 0},
        {409, "#a", K::members_end, "#a", "", "", 0, 0},
        {830, "#a", K::names_end, "#a", "", "", 0, 0},
        {410, "#a Topic  with spaces", K::topic, "#a", "", "Topic  with spaces", 0, 0},
        {618, "#a 42 the topic", K::listing, "#a", "", "the topic", 42, 0},
        {617, "", K::listing_end, "", "", "", 0, 0},
        // Missing what the message needs: nothing.
        {403, "#a", K::none, "", "", "", 0, 0},
        {406, "#a", K::none, "", "", "", 0, 0},
        {405, "", K::none, "", "", "", 0, 0},
        {205, "#a bob hi", K::none, "", "", "", 0, 0},
    };
    // The trace names the message type, so a failing row in the table can be found.
    for (const Case& c : cases) {
        ChannelEvent e = parse_channel_message(c.type, c.payload);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.channel, c.channel);
        EXPECT_EQ(e.nick, c.nick);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.files, c.files);
        EXPECT_EQ(e.link_speed, c.speed);
    }
}

// put_member returns the row it settled in. Worked: carol at 0, then Alice sorts before her at 0,
// then bob between them at 1. "ALICE" only updates Alice's row, keeping the first spelling and
// taking 9 files, with added false.
TEST(MemberTable, SortedWithEachNickOnceWhateverItsCase) {
    std::vector<ChannelMember> m;
    bool added = false;
    EXPECT_EQ(put_member(m, {"carol", 1, 1}, added), 0);
    EXPECT_EQ(put_member(m, {"Alice", 2, 2}, added), 0);
    EXPECT_EQ(put_member(m, {"bob", 3, 3}, added), 1);
    EXPECT_TRUE(added);
    EXPECT_EQ(put_member(m, {"ALICE", 9, 9}, added), 0); // an update, not a second row
    EXPECT_FALSE(added);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].nick, "Alice");
    EXPECT_EQ(m[0].files, 9);
    // remove_member returns the removed row's index, 1 for "BOB", and -1 once the nick is gone.
    EXPECT_EQ(remove_member(m, "BOB"), 1);
    EXPECT_EQ(remove_member(m, "bob"), -1);

    // settle_members sorts without case and keeps one row per nick. "B" then "b" leave "b" with 5
    // files, and "x" then "X" leave a row with 2 files.
    auto settled =
        settle_members({{"x", 1, 0}, {"B", 1, 0}, {"X", 2, 0}, {"a", 1, 0}, {"b", 5, 0}});
    ASSERT_EQ(settled.size(), 3u);
    EXPECT_EQ(settled[0].nick, "a");
    EXPECT_EQ(settled[1].nick, "b"); // the last one sent wins
    EXPECT_EQ(settled[1].files, 5);
    EXPECT_EQ(settled[2].files, 2);
}

// The join is sent as typed, the server answers in lower case, and the window is found under a
// third case. The title keeps the spelling we typed.
TEST_F(Channels, JoinTalkBothWaysAndLeaveByClosing) {
    run_command(app, "/join #Music");
    EXPECT_EQ(sent().back(), (Frame{400, "#Music"}));
    EXPECT_TRUE(view.channel_titles.empty()); // the window opens when the server says we are in
    receive(405, "#music");                   // answered in another case
    int id = find_channel(app, "#MUSIC");
    ASSERT_GE(id, 0);
    EXPECT_EQ(view.channel_titles[id], "Channel: #Music");
    receive(410, "#music Only the best");
    EXPECT_EQ(view.texts[channel_widget("tx_channel_topic", id)], "Only the best");
    receive(408, "#music bob 10 8");
    receive(408, "#music Alice 3 4");
    receive(409, "#music");
    // Rows are nick, files and a speed label, sorted without case. Speed 4 shows as 56K and 8 as
    // DSL; later tests show 10 as T3 and 1 as 14.4.
    EXPECT_EQ(members(id), (std::vector<std::string>{"Alice\t3\t56K", "bob\t10\tDSL"}));
    EXPECT_EQ(view.texts[channel_widget("lb_channel_users", id)], "2 members");

    // Double quotes in our line become single quotes in the frame, and the frame names the channel
    // as we typed it.
    view.inputs[channel_area(id)] = "hello \"all\"";
    handle_event(app, test::ui_event("mt_channel_input", UiEvent::Activate, id));
    EXPECT_EQ(sent().back(), (Frame{402, "#Music hello 'all'"}));
    EXPECT_EQ(view.inputs[channel_area(id)], "");
    // The server echoes our own line back; the check below that "<me>" occurs only once proves the
    // echo is not shown a second time.
    receive(403, "#music me hello 'all'"); // the server's echo of our line shows once
    receive(403, "#music bob hi there");
    // A "/me" line from a window goes out as an action frame, 824, with its text inside double
    // quotes.
    view.inputs[channel_area(id)] = "/me waves";
    handle_event(app, test::ui_event("mt_channel_input", UiEvent::Activate, id));
    EXPECT_EQ(sent().back(), (Frame{824, "#Music \"waves\""}));
    receive(824, "#music bob \"dances\"");
    receive(406, "#music carol 0 10");
    receive(407, "#music bob 10 8");
    // Each line follows a time stamp, so it is matched from the stamp's closing "]".
    std::string shown = text(id);
    for (const char* line : {"] * You have joined #Music\n", "] * Topic: Only the best\n",
                             "] <me> hello 'all'\n", "] <bob> hi there\n", "] * me waves\n",
                             "] * bob dances\n", "] * carol has joined\n", "] * bob has left\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    EXPECT_EQ(shown.find("<me>"), shown.rfind("<me>"));
    EXPECT_EQ(members(id), (std::vector<std::string>{"Alice\t3\t56K", "carol\t0\tT3"}));

    // Closing the window sends a part frame, 401, and frees the window's slot.
    handle_event(app, test::ui_event("wn_channel", UiEvent::Close, id));
    EXPECT_EQ(sent().back(), (Frame{401, "#Music"}));
    EXPECT_FALSE(channel_at(app, id));
    EXPECT_TRUE(view.channel_titles.empty());
}

// Both "ME" and "me" count as naming us. The first two lines arrive in the same second, so they
// play one sound between them; after clock.advance(1) the next one plays again.
TEST_F(Channels, ALineNamingUsIsHighlightedWithOneSoundASecond) {
    int id = joined("#a");
    receive(403, "#a bob hey ME, look");
    receive(403, "#a bob me again");
    receive(403, "#a bob nothing here");
    auto& lines = view.area_lines;
    // Returns 0xFFFFFFFF when no line in the window holds the text, a value the colour checks
    // below do not expect.
    auto colour_of = [&](const std::string& part) {
        for (const auto& l : lines)
            if (l.area == channel_area(id) && l.text.find(part) != std::string::npos) return l.rgb;
        return 0xFFFFFFFFu;
    };
    EXPECT_EQ(colour_of("hey ME"), colour_of_kind(kind_highlight));
    EXPECT_EQ(colour_of("nothing"), colour_of_kind(kind_plain));
    EXPECT_NE(colour_of_kind(kind_highlight), colour_of_kind(kind_plain));
    EXPECT_EQ(sounds, 1);
    clock.advance(1);
    receive(403, "#a bob me once more");
    EXPECT_EQ(sounds, 2);
}

// The part arrives as "#A" and still matches "#a". The input and member list are greyed, later
// lines for the channel are not added, and closing sends no part frame.
TEST_F(Channels, KickedWindowStaysGreyedAndIgnoresTheChannel) {
    int id = joined("#a", {"bob"});
    receive(401, "#A");
    EXPECT_FALSE(view.enabled[channel_widget("mt_channel_input", id)]);
    EXPECT_FALSE(view.enabled[channel_widget("ls_channel_users", id)]);
    EXPECT_NE(text(id).find("* You are no longer in #a !"), std::string::npos);
    std::size_t before = text(id).size();
    receive(403, "#a bob still talking");
    EXPECT_EQ(text(id).size(), before);
    std::size_t frames = sent().size();
    handle_event(app, test::ui_event("wn_channel", UiEvent::Close, id));
    EXPECT_EQ(sent().size(), frames); // not in it: nothing to leave
}

// The ignore list matches without case: "Spammer" hides both SPAMMER's line and spammer's action,
// while bob's line still shows.
TEST_F(Channels, AnIgnoredUsersLinesAndActionsAreNotShown) {
    int id = joined("#a", {"bob", "spammer"});
    app.ignore.nicks = {"Spammer"};
    receive(403, "#a SPAMMER buy now");
    receive(824, "#a spammer \"shouts\"");
    receive(403, "#a bob fine");
    EXPECT_EQ(text(id).find("buy now"), std::string::npos);
    EXPECT_EQ(text(id).find("shouts"), std::string::npos);
    EXPECT_NE(text(id).find("<bob> fine"), std::string::npos);
}

// With debug_trace on, each message for a channel we are not in is traced as ignored; even a join
// reply for "#b" opens no window.
TEST_F(Channels, MessagesForAChannelNotJoinedAreIgnored) {
    joined("#a");
    app.debug_trace = 1;
    const Frame odd[] = {{403, "#b bob hi"}, {406, "#b bob 1 1"}, {410, "#b topic"},
                         {405, "#b"},        {409, "#b"},         {401, "#b"}};
    for (const Frame& f : odd)
        receive(f.type, f.payload);
    EXPECT_EQ(find_channel(app, "#b"), -1);
    EXPECT_EQ(view.channel_titles.size(), 1u);
    EXPECT_TRUE(view.has_line("* Ignored [403] for #b: not in that channel"));
    EXPECT_TRUE(view.has_line("* Ignored [405] for #b: not in that channel"));
}

// The first 404 after our /topic lands in the window; the next one goes to the console. After a
// plain line from the window and channel_error_seconds + 1 seconds, a notice goes to the console
// as well.
TEST_F(Channels, AnErrorGoesToTheWindowThatAskedForAWhileThenToTheConsole) {
    int id = joined("#a");
    view.inputs[channel_area(id)] = "/topic new one";
    handle_event(app, test::ui_event("mt_channel_input", UiEvent::Activate, id));
    EXPECT_EQ(sent().back(), (Frame{410, "#a new one"}));
    receive(404, "You are not allowed to change the topic");
    EXPECT_NE(text(id).find("* You are not allowed to change the topic"), std::string::npos);
    receive(404, "Another notice");
    EXPECT_TRUE(view.has_line("* Another notice"));
    view.inputs[channel_area(id)] = "hi";
    handle_event(app, test::ui_event("mt_channel_input", UiEvent::Activate, id));
    clock.advance(channel_error_seconds + 1);
    receive(404, "Late notice");
    EXPECT_TRUE(view.has_line("* Late notice"));
}

// The whole join arrives in one socket read handled by a single connection_step. The duplicate
// "USER17" merges into user17, so 5000 members show, with two whole-list calls and no single
// inserts.
TEST_F(Channels, ABigListAndABurstOfTalkLeaveTheWindowLive) {
    // 5,000 members, and 100 lines a second for 10 s, arriving as the socket gives them.
    std::string burst = test::frame_bytes(405, "#big");
    for (int i = 0; i < 5000; ++i)
        burst += test::frame_bytes(408, "#big user" + std::to_string(i) + " 1 1");
    burst += test::frame_bytes(408, "#big USER17 2 2"); // a second time, in another case
    burst += test::frame_bytes(409, "#big");
    run_command(app, "/join #big");
    server.send_raw(burst);
    connection_step(app);
    int id = find_channel(app, "#big");
    ASSERT_GE(id, 0);
    EXPECT_EQ(members(id).size(), 5000u);
    EXPECT_EQ(view.inserts, 0); // shown whole, once
    EXPECT_EQ(view.appends, 2); // empty on joining, then the list
    // Every line here contains "me", so each is a highlight. Over 10 seconds at most 10 sounds may
    // play, and each newcomer adds a member, giving 5010.
    for (int second = 0; second < 10; ++second) {
        std::string lines;
        for (int i = 0; i < 100; ++i)
            lines += test::frame_bytes(403, "#big user" + std::to_string(i) + " line " +
                                                std::to_string(i) + " for me");
        lines += test::frame_bytes(406, "#big newcomer" + std::to_string(second) + " 0 0");
        server.send_raw(lines);
        connection_step(app);
        clock.advance(1);
    }
    EXPECT_EQ(members(id).size(), 5010u);
    // The kept text and the shown text may not pass 20000 bytes plus 5000, room for one more long
    // line.
    EXPECT_LE(app.chat.channels[id]->kept, 20000 + 5000);
    EXPECT_LE(text(id).size(), std::size_t(20000 + 5000));
    EXPECT_NE(text(id).find("<user99> line 99 for me"), std::string::npos);
    EXPECT_LE(sounds, 10);
}

// 500 joins in one read must mostly arrive as a whole list, so fewer than 100 single inserts, and
// the list must still be sorted as compare_nicks orders it.
TEST_F(Channels, ManyJoinsInOneBurstShowTheListWholeAfterIt) {
    int id = joined("#a");
    std::string burst;
    for (int i = 0; i < 500; ++i)
        burst += test::frame_bytes(406, "#a n" + std::to_string(i) + " 0 0");
    server.send_raw(burst);
    connection_step(app);
    EXPECT_LT(view.inserts, 100);
    EXPECT_EQ(members(id).size(), 500u);
    EXPECT_TRUE(std::is_sorted(
        members(id).begin(), members(id).end(),
        [](const std::string& a, const std::string& b) { return compare_nicks(a, b) < 0; }));
}

TEST_F(Channels, LongNamesOtherCasesAndForeignBytesShowWithoutHarm) {
    // set_charset returns 0 when the name is one it knows; the message says which name that is.
    ASSERT_EQ(set_charset(app, "Unicode (UTF-8)"), 0) << "the charset list names UTF-8 so";
    // A 65000-character name: a line for the same name in upper case finds the window, and bytes
    // that are not valid UTF-8 must show without breaking it.
    std::string name = "#" + std::string(65000, 'x');
    int id = joined(name);
    ASSERT_GE(id, 0);
    receive(403, "#" + std::string(65000, 'X') + " bob " + std::string(500, 'y'));
    receive(403, name + " b\xff\xfe" + "b caf\xe9 \x01\x7f");
    // Two member rows differing only in case count as one member.
    receive(408, name + " b\xff\xfe" + "b 1 1");
    receive(408, name + " B\xff\xfe" + "B 1 1");
    receive(409, name);
    EXPECT_EQ(members(id).size(), 1u);
    EXPECT_LE(text(id).size(), std::size_t(20000 + 5000));
    EXPECT_NE(text(id).find("caf"), std::string::npos);
}

// Auto-join names "#auto #A"; after the disconnect the window is greyed and its lines are dropped.
TEST_F(Channels, LeavingTheConnectionGreysWindowsAndLoggingInJoinsThemAgain) {
    app.extra.join_channels = "#auto #A";
    int id = joined("#a", {"bob"});
    disconnect(app);
    EXPECT_FALSE(view.enabled[channel_widget("mt_channel_input", id)]);
    EXPECT_NE(text(id).find("* Disconnected !"), std::string::npos);
    receive(403, "#a bob ignored now");
    EXPECT_EQ(text(id).find("ignored now"), std::string::npos);

    // A new peer stands in for a fresh connection. The log-in ack, type 3, makes the program join
    // the open window's channel first and then the auto-join list, with "#A" dropped as the same
    // channel as "#a".
    SocketPeer again;
    app.nap.socket = again.program_fd();
    app.nap.state = nap_connected;
    app.nap.kind = kind_server;
    receive(3, "");
    std::vector<Frame> joins;
    for (const Frame& f : again.frames())
        if (f.type == 400) joins.push_back(f);
    EXPECT_EQ(joins, (std::vector<Frame>{{400, "#a"}, {400, "#auto"}})); // "#A" is "#a"
    // The join reply reuses the old window id and turns its input back on.
    receive(405, "#a");
    EXPECT_EQ(find_channel(app, "#a"), id);
    EXPECT_TRUE(view.enabled[channel_widget("mt_channel_input", id)]);
}

// Each case looks only at the frames sent while its own line ran, by cutting sent() at the count
// taken before. A second "/join #b" sends nothing, and "/part #zz" is sent though we never joined
// it.
TEST_F(Channels, ConsoleCommands) {
    int id = joined("#a", {"bob"});
    struct Case {
        std::string line;
        std::vector<Frame> frames; // sent
        std::string console;       // a console line it writes, if any
    } cases[] = {
        {"/join", {}, "* Not enough parameters !"},
        {"/JOIN #b", {{400, "#b"}}, ""},
        {"/join #b", {}, ""}, // asked already
        {"/me waves", {}, "* /me works in a channel window !"},
        {"/part", {}, "* Not enough parameters !"},
        {"/topic", {}, "* Not enough parameters !"},
        {"/topic #a", {}, "* Topic of #a: "},
        {"/topic #a new topic", {{410, "#a new topic"}}, ""},
        {"/names #a", {{830, "#a"}}, ""},
        {"/list", {{617, ""}}, ""},
        {"/part #zz", {{401, "#zz"}}, ""},
        {"/help", {}, "* /join channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::size_t before = sent().size();
        // Lines are cleared before each case, so the check after the loop still sees what the last
        // case, "/help", wrote.
        view.area_lines.clear();
        run_command(app, c.line);
        std::vector<Frame> now = sent();
        EXPECT_EQ(std::vector<Frame>(now.begin() + long(before), now.end()), c.frames);
        if (!c.console.empty()) {
            EXPECT_TRUE(view.has_line(c.console));
        }
    }
    EXPECT_TRUE(view.has_line("* /server /connect")); // /help lists the others too
    // A names reply, 825 then 830, replaces the member list whole: bob goes, and only zed remains,
    // speed 1 shown as 14.4.
    receive(825, "#a zed 1 1");
    receive(830, "#a");
    EXPECT_EQ(members(id), (std::vector<std::string>{"zed\t1\t14.4"})); // the list again
    // The part frame names the channel by its window's spelling, "#a", not as typed.
    run_command(app, "/part #A");
    EXPECT_EQ(sent().back(), (Frame{401, "#a"}));
    EXPECT_FALSE(channel_at(app, id));
    // Once idle, a join is refused on the console.
    app.nap.state = nap_idle;
    run_command(app, "/join #c");
    EXPECT_TRUE(view.has_line("* You're not connected !"));
}

// A row that arrives before the list was asked for is dropped. The rest are shown only when 617
// ends the list, sorted by name without case. The users header sorts by user count up, then down
// when pressed again; the topic header sorts by topic without case.
TEST_F(Channels, TheChannelListIsShownAtItsEndAndSortsByItsHeaders) {
    receive(618, "#early 1 not asked for");
    handle_event(app, test::ui_event("bt_channels_refresh"));
    EXPECT_EQ(sent().back(), (Frame{617, ""}));
    receive(618, "#b 5 Bee");
    receive(618, "#A 12 zzz");
    receive(618, "#c 1 aaa");
    EXPECT_TRUE(view.lists["ls_channels"].empty());
    receive(617, "");
    EXPECT_EQ(view.texts["lb_channels"], "Channels: 3");
    using Rows = std::vector<std::string>;
    EXPECT_EQ(view.lists["ls_channels"], (Rows{"#A\t12\tzzz", "#b\t5\tBee", "#c\t1\taaa"}));
    handle_event(app, test::ui_event("bt_channels_users"));
    EXPECT_EQ(view.lists["ls_channels"], (Rows{"#c\t1\taaa", "#b\t5\tBee", "#A\t12\tzzz"}));
    handle_event(app, test::ui_event("bt_channels_users"));
    EXPECT_EQ(view.lists["ls_channels"].front(), "#A\t12\tzzz");
    handle_event(app, test::ui_event("bt_channels_topic"));
    EXPECT_EQ(view.lists["ls_channels"].front(), "#c\t1\taaa");

    // Double click, row 1, button 1, two clicks. In topic order (aaa, Bee, zzz) row 1 is "#b", so
    // that channel is joined.
    handle_event(app, test::ui_event("ls_channels", UiEvent::Gesture, 1, 1, 2));
    EXPECT_EQ(sent().back(), (Frame{400, "#b"}));
    // A typed name joins only its first word.
    view.texts["tx_channels_name"] = "#typed extra";
    handle_event(app, test::ui_event("tx_channels_name", UiEvent::Activate));
    EXPECT_EQ(sent().back(), (Frame{400, "#typed"}));
}

// Button 2 on row 1 hits carol, since bob sorts first. The event's value carries the window id, so
// the menu acts on that window's list.
TEST_F(Channels, MemberMenuActsOnTheRowItWasOpenedOn) {
    int id = joined("#a", {"bob", "carol"});
    UiEvent e = test::ui_event("ls_channel_users", UiEvent::Gesture, 1, 2, 1);
    e.value = id;
    handle_event(app, e);
    EXPECT_EQ(view.popups.back(), "mn_channel");
    handle_event(app, test::ui_event("mn_channel", UiEvent::MenuOpen));
    EXPECT_TRUE(view.enabled["mn_channel_userinfo"]);
    handle_event(app, test::ui_event("mn_channel_userinfo", UiEvent::Menu));
    EXPECT_EQ(sent().back(), (Frame{603, "carol"}));
    // Once carol has left, reopening the menu disables the message item, because the row it was
    // opened on is gone.
    receive(407, "#a carol 0 0"); // gone while the menu is open
    handle_event(app, test::ui_event("mn_channel", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_channel_message"]);
    // A double click on row 0 opens a message window for bob.
    e.row = 0;
    e.button = 1;
    e.clicks = 2;
    handle_event(app, e);
    EXPECT_EQ(view.window_titles[0], "Messages From/To: bob");
}

} // namespace
} // namespace quavern
