// Slash commands: every word, its refusals, and what reaches the wire.
#include <gtest/gtest.h>

#include "core/message_windows.h"
#include "core/text.h"
#include "net/commands.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::Frame;
using test::SocketPeer;

// The account is set up so connect words are allowed. The stored host, port 8875 and kind are what
// a bare /server falls back to. The password is stored scrambled.
struct Commands : ::testing::Test, AppFixture {
    SocketPeer server;
    Commands() {
        set_field(app.settings.user_name, "alice");
        set_field(app.settings.password, scramble_text("pw"));
        set_field(app.settings.server_host, "redir.example.org");
        app.settings.server_port = 8875;
        app.settings.server_type = kind_redirector;
    }
    // Points the connection at the peer's program end and marks it logged in, so words that need a
    // connection go ahead and their frames reach the peer.
    void go_online() {
        app.nap.socket = server.program_fd();
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
    std::vector<std::string> console() {
        std::vector<std::string> out;
        // Every console line carries an 8-character stamp, which is cut off before comparing.
        for (auto& line : view.lines())
            out.push_back(line.substr(8)); // without the stamp
        return out;
    }
};

// One table row: the input line, whether to be logged in first, and the expected return value,
// console lines and frames.
struct CommandCase {
    const char* line;
    bool online;
    // run_command returns -1 for an empty line or one that does not start with a slash; any slash
    // line returns 0, including an unknown word.
    int result;
    std::vector<std::string> console;
    std::vector<Frame> frames;
};

// Printed by words that need a connection while offline.
const std::string not_connected = "* You're not connected !\n";
const std::string not_enough = "* Not enough parameters !\n";

// Words match without regard to case, and aliases share one handler (/m, /q, /quote, /UserInfo,
// /whowas). Double quotes in message text are sent and shown as single quotes. The text after the
// first space goes out unchanged, spaces included.
TEST_F(Commands, EveryWordDoesItsJobOrSaysWhyNot) {
    // /quote 70000 sends type 70000 & 0xFFFF = 4464, so only the low 16 bits of the type are kept,
    // and "%s %d" reaches the wire as plain text. /q bob without text needs no connection and
    // prints nothing. /debug x shows level 0.
    const CommandCase cases[] = {
        {"hello /msg", true, -1, {}, {}},
        {"", true, -1, {}, {}},
        {"/nosuchword bob", true, 0, {}, {}},
        {"/MSG bob hi  there", true, 0, {"*bob* hi  there\n"}, {{205, "bob hi  there"}}},
        {"/m bob say \"yo\"", true, 0, {"*bob* say 'yo'\n"}, {{205, "bob say 'yo'"}}},
        {"/msg bob", true, 0, {not_enough}, {}},
        {"/msg bob ", true, 0, {not_enough}, {}},
        {"/msg", true, 0, {not_enough}, {}},
        {"/msg bob hi", false, 0, {not_connected}, {}},
        {"/whois bob", true, 0, {}, {{603, "bob"}}},
        {"/UserInfo bob", true, 0, {}, {{603, "bob"}}},
        {"/whowas bob", true, 0, {}, {{603, "bob"}}},
        {"/whois", true, 0, {not_enough}, {}},
        {"/whois bob", false, 0, {not_connected}, {}},
        {"/ping bob", true, 0, {"*bob* PING\n"}, {{751, "bob"}}},
        {"/ping", true, 0, {not_enough}, {}},
        {"/ping bob", false, 0, {not_connected}, {}},
        {"/raw 214 x", true, 0, {}, {{214, "x"}}},
        {"/quote 70000 a %s %d  b", true, 0, {}, {{70000 & 0xFFFF, "a %s %d  b"}}},
        {"/raw 214", true, 0, {not_enough}, {}},
        {"/raw 214 x", false, 0, {not_connected}, {}},
        {"/q bob hi", false, 0, {not_connected}, {}},
        {"/q bob", false, 0, {}, {}},
        {"/query", false, 0, {not_enough}, {}},
        {"/version", false, 0, {"Quavern v1.0 - Napster client and MP3 jukebox\n"}, {}},
        {"/debug", false, 0, {"* debug level: 0\n"}, {}},
        {"/debug 3", false, 0, {"* debug level: 3\n"}, {}},
        {"/debug x", false, 0, {"* debug level: 0\n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row gets a fresh fixture and peer, so console lines and frames never carry over
        // from one row to the next. Offline rows leave the socket unset, so the peer must receive
        // nothing.
        AppFixture fresh;
        set_field(fresh.app.settings.user_name, "alice");
        SocketPeer peer;
        // The online state is set directly here, without a real login.
        if (c.online) {
            fresh.app.nap.socket = peer.program_fd();
            fresh.app.nap.state = nap_logged_in;
        }
        EXPECT_EQ(run_command(fresh.app, c.line), c.result);
        std::vector<std::string> lines;
        for (auto& line : fresh.view.lines())
            lines.push_back(line.substr(8));
        EXPECT_EQ(lines, c.console);
        EXPECT_EQ(peer.frames(), c.frames);
    }
}

// With a window free the text goes into the user's window; with all 100 slots taken by
// others it goes to the console. The message is sent either way.
TEST(CommandsQuery, WritesIntoTheUsersWindowOrElseTheConsole) {
    // The test runs once with a window free and once with every slot taken, so /query takes both
    // paths.
    for (bool slots_full : {false, true}) {
        SCOPED_TRACE(slots_full ? "all slots taken" : "a slot free");
        AppFixture f;
        SocketPeer server;
        set_field(f.app.settings.user_name, "alice");
        f.app.nap.socket = server.program_fd();
        f.app.nap.state = nap_logged_in;
        f.app.nap.kind = kind_server;
        // open_message_window returns the slot it used; expecting i for user i shows that slots 0
        // to 99 are filled in order.
        for (int i = 0; slots_full && i < 100; ++i)
            ASSERT_EQ(open_message_window(f.app, "user" + std::to_string(i), nullptr), i);
        // Clears the console record so only output from /query is checked.
        f.view.area_lines.clear();
        run_command(f.app, "/query bob hi \"there\"");
        EXPECT_EQ(server.frames(), (std::vector<Frame>{{205, "bob hi 'there'"}}));
        int slot = -1;
        // Finds the slot holding bob's window, or leaves -1 when none was opened.
        for (std::size_t i = 0; i < f.app.console.windows.size(); ++i)
            if (f.app.console.windows[i] && f.app.console.windows[i]->user == "bob") slot = int(i);
        std::vector<std::string> console;
        for (auto& line : f.view.lines())
            console.push_back(line.substr(8)); // without the stamp
        // With every slot full, no window for bob exists and the text is echoed on the console in
        // the *bob* form. Otherwise it shows in bob's window as <alice> and the console stays
        // empty.
        if (slots_full) {
            EXPECT_EQ(slot, -1);
            EXPECT_EQ(console, std::vector<std::string>{"*bob* hi 'there'\n"});
        } else {
            ASSERT_GE(slot, 0);
            EXPECT_TRUE(f.view.has_line("<alice> hi 'there'\n", slot));
            EXPECT_TRUE(console.empty());
        }
    }
}

// Offline and with no text: window slot 0 opens for bob, and nothing is sent or printed.
TEST_F(Commands, QueryWithoutTextOnlyOpensTheWindow) {
    run_command(app, "/query bob");
    ASSERT_TRUE(app.console.windows[0]);
    EXPECT_EQ(app.console.windows[0]->user, "bob");
    EXPECT_TRUE(server.frames().empty());
    EXPECT_TRUE(console().empty());
}

// /debug with no number reports the current level and leaves it as it is.
TEST_F(Commands, DebugSetsTheTraceLevel) {
    run_command(app, "/debug 2");
    EXPECT_EQ(app.debug_trace, 2);
    run_command(app, "/debug");
    EXPECT_EQ(app.debug_trace, 2);
    EXPECT_EQ(console().back(), "* debug level: 2\n");
}

// host and port are the values expected in app.nap after the word runs.
struct ConnectCase {
    const char* line;
    std::string host;
    int port;
    int kind;
};

// Expectations from the rows: /redir with only a host keeps the stored port 8875. /server with a
// host but no port uses 8888. host:port and a separate port are both accepted. A port of 99999
// comes out as 0.
TEST_F(Commands, ConnectWordsPickHostPortAndKind) {
    const ConnectCase cases[] = {
        {"/server", "redir.example.org", 8875, kind_redirector},
        {"/redir other.net", "other.net", 8875, kind_redirector},
        {"/REDIRECTOR other.net 9000", "other.net", 9000, kind_redirector},
        {"/server napster.host", "napster.host", 8888, kind_server},
        {"/connect napster.host:7777", "napster.host", 7777, kind_server},
        {"/server napster.host 7777", "napster.host", 7777, kind_server},
        {"/connect h:99999", "h", 0, kind_server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Reset so each row starts from an idle connection.
        app.nap = Nap{};
        EXPECT_EQ(run_command(app, c.line), 0);
        EXPECT_EQ(app.nap.host, c.host);
        EXPECT_EQ(app.nap.port, c.port);
        EXPECT_EQ(app.nap.kind, c.kind);
        EXPECT_EQ(app.nap.state, nap_connect_requested);
    }
    // Connect words only request the connect; they print nothing themselves.
    EXPECT_TRUE(console().empty());
}

// While online, a new connect first disconnects, which prints a message and resets the socket to
// 0, and then requests the new connect.
TEST_F(Commands, ConnectingAgainDropsTheCurrentConnectionFirst) {
    go_online();
    run_command(app, "/server other.host");
    EXPECT_EQ(console(), std::vector<std::string>{"Disconnected !\n"});
    EXPECT_EQ(app.nap.state, nap_connect_requested);
    EXPECT_EQ(app.nap.socket, 0);
}

// With an empty password the connect is refused and the state stays idle.
TEST_F(Commands, ConnectNeedsTheAccount) {
    set_field(app.settings.password, "");
    run_command(app, "/server host");
    EXPECT_EQ(console(),
              std::vector<std::string>{"* You need to set your account information first !\n"});
    EXPECT_EQ(app.nap.state, nap_idle);
}

// /quit while idle prints nothing. /Disconnect in mixed case works once online.
TEST_F(Commands, QuitDisconnectsOnlyWhenConnected) {
    run_command(app, "/quit");
    EXPECT_TRUE(console().empty());
    go_online();
    run_command(app, "/Disconnect");
    EXPECT_EQ(console(), std::vector<std::string>{"Disconnected !\n"});
    EXPECT_EQ(app.nap.state, nap_idle);
}

// /version is used only to put something on the console, so /clear has kept lines to remove.
TEST_F(Commands, ClearEmptiesTheConsole) {
    run_command(app, "/version");
    EXPECT_GT(app.console.kept, 0);
    run_command(app, "/clear");
    EXPECT_EQ(view.area_text[console_area], "");
    EXPECT_EQ(app.console.kept, 0);
}

// Without a check_for_update hook, /update reports that the check is not available.
TEST_F(Commands, UpdateReportsEachOutcome) {
    run_command(app, "/update");
    EXPECT_EQ(console().back(), "* Update error: the update check is not available\n");

    int result = 0;
    app.hooks.check_for_update = [&](App&) { return result; };
    app.hooks.update_error_text = [](int code) { return "code " + std::to_string(code); };
    // A negative hook result is an error code, passed to update_error_text for the message; 0
    // means no newer version.
    result = -3;
    run_command(app, "/update");
    EXPECT_EQ(console().back(), "* Update error: code -3\n");
    result = 0;
    run_command(app, "/update");
    EXPECT_EQ(console().back(), "* There is no newer version of Quavern\n");
    // While update_running is set, a new /update only reports that a check is already running.
    app.servers.update_running = true; // typed again while the first check waits
    run_command(app, "/update");
    EXPECT_EQ(console().back(), "* An update check is already running\n");
    app.servers.update_running = false;

    // A result of 1 opens the New Version dialog. Answer 1 keeps update_check at 1 and answer 2
    // sets it to 0. Neither answer writes to the console, which the unchanged line count checks.
    result = 1;
    app.settings.update_check = 1;
    view.ask_answers.push_back({1, ""}); // Later
    view.ask_answers.push_back({2, ""}); // Never
    std::size_t lines = console().size();
    run_command(app, "/update");
    EXPECT_EQ(app.settings.update_check, 1u);
    run_command(app, "/update");
    EXPECT_EQ(app.settings.update_check, 0u);
    EXPECT_EQ(console().size(), lines);
    // The queue of scripted answers is empty by now; in this case the console message replaces the
    // dialog.
    run_command(app, "/update"); // the dialog failed
    EXPECT_EQ(console().back(),
              "* There is a new version of Quavern available, check the Home Page !\n");
    // Three dialogs were asked for, one per /update with result 1, including the one that failed.
    ASSERT_EQ(view.asks.size(), 3u);
    EXPECT_EQ(view.asks[0].title, "New Version");
    EXPECT_EQ(view.asks[0].message, "There is a new version of Quavern available !");
    EXPECT_FALSE(view.asks[0].text.has_value());
    EXPECT_EQ(view.asks[0].button1, "Home Page");
    EXPECT_EQ(view.asks[0].button2, "Later");
    EXPECT_EQ(view.asks[0].button3, "Never");
}

} // namespace
} // namespace quavern
