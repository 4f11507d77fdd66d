/*
 * Tests console output and input: console_printf stamps each line with the UTC hour and minute and
 * colours it by kind, cuts long lines, and drops old text once the kept total would pass 20000
 * bytes. It also covers per-user message windows, the input history, picking an address out of
 * clicked text, and where an entered line goes. The Console fixture pins TZ to UTC, so stamps
 * taken from the ManualClock are fixed. Its hooks record commands and sounds instead of running
 * them, so each test reads back exactly what was asked for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/console_handlers.h"
#include "core/console.h"
#include "core/console_input.h"
#include "core/message_windows.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// TZ is set and tzset called before any test prints, so the stamp is the clock's seconds read as
// UTC whatever the machine's zone.
struct Console : ::testing::Test, AppFixture {
    std::vector<std::string> commands;
    std::vector<int> sounds;
    Console() {
        setenv("TZ", "UTC", 1);
        tzset();
        app.hooks.run_command = [this](App&, const std::string& l) { commands.push_back(l); };
        app.hooks.play_sound = [this](App&, int n) { sounds.push_back(n); };
    }
};

} // namespace

TEST_F(Console, LinesCarryTheStampAndTheKindsColour) {
    // 9 * 3600 + 5 * 60 + 59 = 32759 seconds; the stamp keeps only hours and minutes, so the
    // seconds never show and the line begins "[09:05] ".
    clock = ManualClock(9 * 3600 + 5 * 60 + 59); // 09:05:59 UTC on day one
    console_printf(app, kind_transfer, "[%d] done\n", 7);
    // A kind with no colour of its own is shown in red, the same 0xFF0000 a failed message-window
    // line gets.
    console_printf(app, 42, "odd kind\n");
    ASSERT_EQ(view.area_lines.size(), 2u);
    EXPECT_EQ(view.area_lines[0].text, "[09:05] [7] done\n");
    EXPECT_EQ(view.area_lines[0].rgb, 0x0000FFu);
    EXPECT_EQ(view.area_lines[1].rgb, 0xFF0000u);
    EXPECT_EQ(colour_of_kind(kind_own), 0x7F0000u);
    EXPECT_EQ(colour_of_kind(kind_banner), 0x009000u);
}

// A 9000-byte line is cut to between 4990 and 4999 bytes, stamp included, so the exact cut point
// may move a little but the limit may not.
TEST_F(Console, LongLinesAreCutAt5000Bytes) {
    std::string big(9000, 'x');
    console_printf(app, kind_plain, "%s\n", big.c_str());
    EXPECT_LT(view.area_lines.at(0).text.size(), 5000u);
    EXPECT_GE(view.area_lines.at(0).text.size(), 4990u);
}

TEST_F(Console, OldTextGoesInOneStepAtALineBoundary) {
    // Each line is 101 bytes, so 198 of them keep 19998 bytes, just under the 20000 limit, and
    // nothing has been dropped yet.
    std::string body(92, 'a'); // 8-byte stamp + 92 + "\n" = 101 bytes a line
    for (int i = 0; i < 198; ++i)
        console_printf(app, kind_plain, "%s\n", body.c_str());
    EXPECT_EQ(app.console.kept, 198 * 101);
    EXPECT_EQ(view.area_text[console_area].size(), 198u * 101);
    console_printf(app, kind_plain, "%s\n", body.c_str()); // 19999 + 101 > 20000
    // 4000 bytes reach into line 40; it goes whole: 40 lines removed, one added.
    EXPECT_EQ(app.console.kept, (198 - 40 + 1) * 101);
    const std::string& text = view.area_text[console_area];
    EXPECT_EQ(long(text.size()), app.console.kept);
    EXPECT_EQ(text.substr(0, 1), "[");
    EXPECT_EQ(text.back(), '\n');
}

// Each print is 8 + 1990 = 1998 bytes with no line end. Ten make 19980; the eleventh would pass
// 20000, so exactly 4000 bytes are cut first, giving 15980 + 1998 = 17978.
TEST_F(Console, TrimWithoutLineEndsCutsTheFirst4000Bytes) {
    std::string body(1990, 'b');
    for (int i = 0; i < 11; ++i)
        console_printf(app, kind_plain, "%s", body.c_str());
    EXPECT_EQ(app.console.kept, 11 * 1998 - 4000);
    EXPECT_EQ(view.area_text[console_area].size(), 11u * 1998 - 4000);
}

// A user is matched without case and the window keeps the first spelling. Each line still shows
// the sender as it was passed. A null text opens an empty window, and a closed slot is the first
// one handed out again.
TEST_F(Console, MessageWindowsMatchUsersWithoutCaseAndKeepTheFirstName) {
    std::string hello = "hello", again = "again";
    app.settings.sounds_enabled = 1;
    int slot = open_message_window(app, "Alice", &hello);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(view.window_titles[0], "Messages From/To: Alice");
    EXPECT_EQ(open_message_window(app, "ALICE", &again), 0);
    EXPECT_EQ(app.console.windows[0]->user, "Alice");
    auto lines = view.lines(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("<Alice> hello\n"), std::string::npos);
    EXPECT_NE(lines[1].find("<ALICE> again\n"), std::string::npos);
    EXPECT_EQ(sounds, std::vector<int>{3}); // only a new window plays the message sound
    EXPECT_EQ(open_message_window(app, "bob", nullptr), 1);
    EXPECT_EQ(view.lines(1).size(), 0u);

    close_message_window(app, 0);
    EXPECT_FALSE(app.console.windows[0]);
    EXPECT_EQ(view.window_titles.count(0), 0u);
    EXPECT_EQ(open_message_window(app, "carol", nullptr), 0); // first free slot again
}

// All 100 slots are taken, so a new user gets -1 and the line goes to the console. A user who
// already has a window is still found under another case.
TEST_F(Console, TheHundredAndFirstUserTalksInTheConsole) {
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(open_message_window(app, "u" + std::to_string(i), nullptr), i);
    std::string text = "hi";
    EXPECT_EQ(open_message_window(app, "late", &text), -1);
    EXPECT_TRUE(view.has_line("<late> hi\n"));
    EXPECT_EQ(open_message_window(app, "U42", nullptr), 42);
}

// The history keeps the 20 newest lines, newest first. Going up saves the unsent text; going down
// past the newest entry gives that text back, then nothing. A pushed line is cut to 512 bytes and
// the position goes back to 0.
TEST(InputHistory, UpAndDownWalkTheLastTwentyLinesAndComeBack) {
    InputHistory h;
    EXPECT_FALSE(history_up(h, "typing")); // nothing entered yet
    for (int i = 1; i <= 25; ++i)
        history_push(h, "line " + std::to_string(i));
    EXPECT_EQ(h.entries[0], "line 25");
    EXPECT_EQ(h.entries[19], "line 6");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*history_up(h, "unsent"), "line " + std::to_string(25 - i));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*history_down(h), "line " + std::to_string(22 + i));
    EXPECT_EQ(*history_down(h), "unsent");
    EXPECT_FALSE(history_down(h));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(history_up(h, "x"));
    EXPECT_FALSE(history_up(h, "x")); // at the oldest entry
    history_push(h, std::string(600, 'z'));
    EXPECT_EQ(h.entries[0].size(), 512u);
    EXPECT_EQ(h.position, 0);
}

TEST(FindAddress, TakesTheClickedWordWhenItHoldsAnAddress) {
    const std::string text = "[09:05] <bob> see www.Example.org/x now\n"
                             "[09:06] <bob> or xhttp://a.b/c and file:///tmp/a\n"
                             "http://first.word here\n";
    auto at = [&](const char* word) { return text.find(word) + 2; };
    struct Case {
        std::size_t offset;
        const char* address;
    };
    for (auto c : {Case{at("www."), "http://www.Example.org/x"},
                   {at("xhttp"), "http://a.b/c"},
                   {at("file:"), "file:///tmp/a"},
                   {at("see"), ""},
                   {at("now"), ""},
                   {at("first.word"), ""},
                   {text.find(" see"), ""}}) {
        EXPECT_EQ(find_address(text, c.offset), c.address) << c.offset;
    }
    // Empty text gives "". An offset past the end still finds the last word, and an upper-case
    // scheme is kept as written.
    EXPECT_EQ(find_address("", 3), "");
    EXPECT_EQ(find_address("a HTTP://X.Y", 99), "HTTP://X.Y");
}

// Only lines starting with "/" reach run_command. Plain text prints nothing and sends nothing, yet
// every non-empty line still goes into the history, newest first, and the input is cleared.
TEST_F(Console, ConsoleLinesRunOnlyCommands) {
    view.inputs[console_area] = "hello there";
    enter_line(app, console_area, "hello there");
    enter_line(app, console_area, "/clear");
    enter_line(app, console_area, "");
    EXPECT_EQ(commands, std::vector<std::string>{"/clear"});
    EXPECT_EQ(view.inputs[console_area], "");
    EXPECT_TRUE(view.area_lines.empty());
    EXPECT_EQ(app.console.history.entries[0], "/clear");
    EXPECT_EQ(app.console.history.entries[1], "hello there");
}

// Without a connection the line is refused in that window in red, yet it is kept in the window's
// history with its double quotes turned to single ones. A "/" line still runs as a command, and a
// slot with no window is ignored.
TEST_F(Console, MessageWindowLinesNeedTheConnection) {
    int slot = open_message_window(app, "bob", nullptr);
    enter_line(app, slot, "say \"hi\"");
    EXPECT_TRUE(view.has_line("* You're not connected !\n", slot));
    EXPECT_EQ(view.area_lines.back().rgb, 0xFF0000u);
    EXPECT_EQ(app.console.windows[slot]->history.entries[0], "say 'hi'");
    enter_line(app, slot, "/msg x y");
    EXPECT_EQ(commands, std::vector<std::string>{"/msg x y"});
    enter_line(app, 57, "nobody's window"); // no window there: ignored
    EXPECT_EQ(view.lines(57).size(), 0u);
}
