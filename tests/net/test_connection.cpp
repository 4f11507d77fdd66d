// The connection state machine against scripted index servers and redirectors on loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>

#include "core/text.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::Frame;
using test::run_until;
using test::ScriptedServer;

// The fixture provides an account with an email and link speed 3. Sounds are on, and each sound
// number played is recorded through the hook.
struct Connection : ::testing::Test, AppFixture {
    ScriptedServer server;
    std::vector<int> sounds;

    Connection() {
        set_field(app.settings.user_name, "alice");
        set_field(app.settings.password, scramble_text("secret"));
        set_field(app.settings.email, "alice@example.org");
        app.settings.link_speed = 3;
        app.settings.sounds_enabled = 1;
        app.hooks.play_sound = [this](App&, int n) { sounds.push_back(n); };
    }

    // Each round runs one connection step and polls the server, plus the second server when given,
    // so both ends move forward. It returns run_until's result.
    bool step_until(const std::function<bool()>& done, ScriptedServer* other = nullptr) {
        return run_until(done, [&] {
            connection_step(app);
            server.poll();
            if (other) other->poll();
        });
    }
    // Waits until the server has received at least n frames.
    bool frames_arrived(std::size_t n) {
        return step_until([&] { return server.frames().size() >= n; });
    }
    // Connects, waits for the first frame, answers with type 3 and waits for the logged-in state.
    // Tests call it first so they start logged in.
    void log_in() {
        request_connect(app, "127.0.0.1", server.port(), kind_server);
        ASSERT_TRUE(frames_arrived(1));
        server.send_frame(3, "");
        ASSERT_TRUE(step_until([&] { return app.nap.state == nap_logged_in; }));
    }
};

// Two hotlist users are added before connecting; each should be announced after the login answer.
TEST_F(Connection, LogsInAnnouncesTheHotListAndAnswersTheServer) {
    for (const char* user : {"bob", "carol"}) {
        app.hotlist.entries.push_back(std::make_unique<HotlistEntry>());
        app.hotlist.entries.back()->name = user;
    }
    request_connect(app, "127.0.0.1", server.port(), kind_server);
    ASSERT_TRUE(frames_arrived(1));
    EXPECT_TRUE(
        view.has_line("Connecting to server 127.0.0.1 (" + std::to_string(server.port()) + ")\n"));
    EXPECT_EQ(app.nap.state, nap_connected);
    Frame login = server.frames()[0];
    EXPECT_EQ(login.type, 2);
    // The password is sent as "secret", even though settings store it scrambled.
    EXPECT_EQ(login.payload, "alice secret 0 \"Quavern v1.0\" 2 1");

    server.send_frame(3, "");
    ASSERT_TRUE(frames_arrived(4));
    auto frames = server.frames();
    EXPECT_EQ(app.nap.state, nap_logged_in);
    EXPECT_TRUE(view.has_line("Logged.\n"));
    EXPECT_EQ(sounds, std::vector<int>{4});
    // After the type 3 answer: one type 208 frame per hotlist entry, in list order, then type 214
    // with an empty payload. Sound 4 plays.
    EXPECT_EQ(frames[1].type, 208);
    EXPECT_EQ(frames[1].payload, "bob");
    EXPECT_EQ(frames[2].payload, "carol");
    EXPECT_EQ(frames[3].type, 214);
    EXPECT_EQ(frames[3].payload, "");
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.");

    // A 214 frame updates the info label, and a 750 frame is answered with 750 carrying the user
    // name.
    server.send_frame(214, "1234 5678901 12");
    server.send_frame(750, "");
    ASSERT_TRUE(frames_arrived(5));
    EXPECT_EQ(server.frames()[4].type, 750);
    EXPECT_EQ(server.frames()[4].payload, "alice");
    // Counts are shown with thousands separators: 1234 becomes 1,234 and 5678901 becomes
    // 5,678,901.
    EXPECT_EQ(view.texts["lb_info"], "Online (alice) Sharing 0 files.  Currently 1,234 users "
                                     "sharing 5,678,901 files (12 gigs)");
}

// A single frame arrives in three pieces, and later three frames arrive in a single write. Both
// must be handled whole.
TEST_F(Connection, FramesSplitAcrossSegmentsAndBatchedInOneAreAllHandled) {
    log_in();
    std::string motd = test::frame_bytes(621, "welcome to the server");
    // Bytes 0–1, then 2–8, are sent. Neither piece finishes the frame, so nothing is shown.
    for (auto [from, count] : {std::pair{0, 2}, std::pair{2, 7}}) {
        server.send_raw(motd.substr(from, count));
        // run_until's condition is always false, so each piece gets 30 steps without ending early.
        run_until([] { return false; }, [&] { connection_step(app); }, 30);
        EXPECT_FALSE(view.has_line("welcome"));
    }
    // The rest of the frame from byte 9 completes it, and the text appears.
    server.send_raw(motd.substr(9));
    ASSERT_TRUE(step_until([&] { return view.has_line("- welcome to the server\n"); }));

    // All three frames are parsed from one buffer, and none is lost.
    server.send_raw(test::frame_bytes(621, "one") + test::frame_bytes(621, "two") +
                    test::frame_bytes(621, "three"));
    ASSERT_TRUE(step_until([&] { return view.has_line("- three\n"); }));
    EXPECT_TRUE(view.has_line("- one\n"));
    EXPECT_TRUE(view.has_line("- two\n"));
}

// With new_user set, the program first sends type 7 with the nick and waits for type 8. Then it
// sends type 6, with the email in place of the trailing value.
TEST_F(Connection, NewAccountAsksForTheNickFirstThenRegisters) {
    app.settings.new_user = 1;
    request_connect(app, "127.0.0.1", server.port(), kind_server);
    ASSERT_TRUE(frames_arrived(1));
    EXPECT_EQ(server.frames()[0].type, 7);
    EXPECT_EQ(server.frames()[0].payload, "alice");
    server.send_frame(8, "");
    ASSERT_TRUE(frames_arrived(2));
    EXPECT_EQ(server.frames()[1].type, 6);
    EXPECT_EQ(server.frames()[1].payload, "alice secret 0 \"Quavern v1.0\" 2 alice@example.org");
    server.send_frame(3, "");
    ASSERT_TRUE(step_until([&] { return app.nap.state == nap_logged_in; }));
    // The type 3 answer clears new_user and writes the config file.
    EXPECT_EQ(app.settings.new_user, 0u);
    EXPECT_TRUE(std::filesystem::exists(user_file(app, "quavern.cfg")));
}

struct ReconnectCase {
    bool reconnect;
    bool logged_in;
    bool new_user;
    bool expect_reconnect;
};

// Only a lost connection that was logged in, with reconnect on and no registration in progress, is
// reconnected.
TEST_F(Connection, ReconnectsOnlyALostLoggedInServerConnection) {
    const ReconnectCase cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false}, // lost before the login ack
        {true, true, true, false},   // still registering
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reconnect << c.logged_in << c.new_user);
        app.settings.reconnect = c.reconnect;
        app.settings.new_user = c.new_user;
        sounds.clear();
        request_connect(app, "127.0.0.1", server.port(), kind_server);
        int accepted = server.accepted();
        ASSERT_TRUE(
            step_until([&] { return server.accepted() > accepted && !server.frames().empty(); }));
        if (c.logged_in) {
            app.settings.new_user = 0; // the ack clears it; put it back for the rule
            server.send_frame(3, "");
            ASSERT_TRUE(step_until([&] { return app.nap.state == nap_logged_in; }));
            app.settings.new_user = c.new_user;
        }
        // Cleared so the wait below only matches the message from this loss.
        view.area_lines.clear();
        server.close_client();
        ASSERT_TRUE(run_until([&] { return view.has_line("Disconnected !\n"); },
                              [&] { connection_step(app); }));
        EXPECT_EQ(app.nap.state, c.expect_reconnect ? nap_connect_requested : nap_idle);
        EXPECT_EQ(app.nap.socket, 0);
        // Sound 5 plays on each loss, reconnect or not.
        EXPECT_EQ(sounds.back(), 5);
        // A reconnect shows up as a further accept on the same server port.
        if (c.expect_reconnect) {
            ASSERT_TRUE(step_until([&] { return server.accepted() > accepted + 1; }));
            EXPECT_EQ(app.nap.port, server.port());
        }
        disconnect(app);
    }
}

// Each failure shows up on the first step after the request and leaves the state idle.
TEST_F(Connection, FailuresToStartSayWhyAndStayIdle) {
    // An empty host fails the lookup.
    request_connect(app, "", 8888, kind_server);
    connection_step(app);
    EXPECT_TRUE(view.has_line("Unable to resolve name \"\" !\n"));
    EXPECT_EQ(app.nap.state, nap_idle);

    // Proxy mode 2 with an empty proxy host fails at the SOCKS connect, which names port 0.
    app.settings.proxy_mode = 2;
    set_field(app.settings.proxy_host, "");
    request_connect(app, "127.0.0.1", 8888, kind_server);
    connection_step(app);
    EXPECT_TRUE(view.has_line("SOCKS: Connecting to SOCKS server  (0)\n"));
    EXPECT_EQ(app.nap.state, nap_idle);
    app.settings.proxy_mode = 0;

    // Port 0 fails the direct connect.
    request_connect(app, "127.0.0.1", 0, kind_server);
    connection_step(app);
    EXPECT_TRUE(view.has_line("Unable to connect !\n"));
    EXPECT_EQ(app.nap.state, nap_idle);
}

// A refused connect ends idle even with reconnect on, and prints both the refusal and the
// disconnect.
TEST_F(Connection, RefusedConnectIsReportedAndNotRetried) {
    int port = server.port();
    server.stop_listening();
    app.settings.reconnect = 1;
    request_connect(app, "127.0.0.1", port, kind_server);
    ASSERT_TRUE(
        run_until([&] { return app.nap.state == nap_idle; }, [&] { connection_step(app); }));
    EXPECT_TRUE(view.has_line("Connection refused !\n"));
    EXPECT_TRUE(view.has_line("Disconnected !\n"));
}

// The program's socket is filled until a send would block, so the connect looks pending: the state
// stays connecting.
TEST_F(Connection, ConnectTimesOutAfterMoreThanFifteenSeconds) {
    test::SocketPeer peer; // its far end never reads: the program's end stops being writable
    std::string block(65536, 'x');
    // MSG_DONTWAIT stops the loop once the buffer is full instead of blocking the test.
    while (::send(peer.program_fd(), block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    app.nap.socket = peer.program_fd();
    app.nap.state = nap_connecting;
    app.nap.stage_time = clock.now();
    // At exactly 15 seconds the connect is still waiting; only past 15 does it time out.
    clock.advance(15);
    connection_step(app);
    EXPECT_EQ(app.nap.state, nap_connecting);
    clock.advance(1);
    connection_step(app);
    EXPECT_TRUE(view.has_line("Connection timeout !\n"));
    EXPECT_EQ(app.nap.state, nap_idle);
    EXPECT_EQ(app.nap.socket, 0);
}

// disconnect resets the counters, search and browse flags, browse list, hotlist label and button,
// and info text, and closes the socket the server sees.
TEST_F(Connection, DisconnectClearsEverythingTheConnectionFed) {
    log_in();
    app.nap.server_users = app.nap.server_files = app.nap.server_gigs = 5;
    app.nap.searching = true;
    app.nap.browsing = true;
    app.hotlist.browse.push_back(std::make_unique<BrowseEntry>());
    view.texts["lb_hotlist"] = "Loading ...";
    // The descriptor is saved first because disconnect resets app.nap.socket to 0.
    int fd = app.nap.socket;
    disconnect(app);
    EXPECT_EQ(app.nap.state, nap_idle);
    EXPECT_EQ(app.nap.socket, 0);
    EXPECT_FALSE(view.armed[fd]);
    EXPECT_EQ(app.nap.server_users + app.nap.server_files + app.nap.server_gigs, 0);
    EXPECT_FALSE(app.nap.searching);
    EXPECT_FALSE(app.nap.browsing);
    EXPECT_TRUE(app.hotlist.browse.empty());
    EXPECT_EQ(view.texts["lb_hotlist"], "");
    EXPECT_TRUE(view.enabled["bt_hotlist_browse"]);
    EXPECT_EQ(view.texts["lb_info"], "Offline (alice) Sharing 0 files.");
    ASSERT_TRUE(step_until([&] { return server.peer_closed(); }));
}

struct Redirected : Connection {
    ScriptedServer index{"127.0.0.2"};
    void ask_redirector() {
        request_connect(app, "127.0.0.1", server.port(), kind_redirector);
        ASSERT_TRUE(
            step_until([&] { return server.connected() && app.nap.state == nap_connected; }));
    }
};

TEST_F(Redirected, FollowsTheRedirectorToTheIndexServer) {
    // The test needs the system to accept a listener on 127.0.0.2.
    ASSERT_TRUE(index.listening()) << "127.0.0.2 is not usable here";
    app.debug_trace = 1;
    ask_redirector();
    EXPECT_TRUE(view.has_line("Connecting to redirector 127.0.0.1 (" +
                              std::to_string(server.port()) + ")\n"));
    // The program sends nothing to the redirector; it only reads the answer.
    EXPECT_TRUE(server.received().empty());
    std::string answer = "127.0.0.2:" + std::to_string(index.port());
    // The answer is split at byte 4 and ends in \r\n. It is parsed only once the line is complete,
    // and then the program connects to the index server as kind_server.
    server.send_raw(answer.substr(0, 4));
    server.send_raw(answer.substr(4) + "\r\n");
    ASSERT_TRUE(step_until([&] { return index.frames().size() >= 1; }, &index));
    EXPECT_TRUE(view.has_line("Server: [" + answer + "]\n"));
    EXPECT_TRUE(
        view.has_line("Connecting to server 127.0.0.2 (" + std::to_string(index.port()) + ")\n"));
    EXPECT_EQ(index.frames()[0].type, 2);
    EXPECT_EQ(app.nap.kind, kind_server);
}

struct RedirectorCase {
    std::string sent;
    bool close_after;
    std::string line;
    int state;
};

// A redirector answer that fails is followed by the matching message, and the state ends idle.
TEST_F(Redirected, AnswersThatLeadNowhereLeaveTheProgramIdle) {
    const RedirectorCase cases[] = {
        {"127.0.0.1:8888\n", false, "Redirector temporary unavailable.\n", nap_idle},
        {"no colon here\n", false, "Disconnected !\n", nap_idle},
        {"127.0.0.1:7777", true, "Redirector temporary unavailable.\n", nap_idle},
        {"", true, "Disconnected !\n", nap_idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        view.area_lines.clear();
        ask_redirector();
        server.send_raw(c.sent);
        // Rows without a line ending close the connection so the partial answer is final.
        if (c.close_after) server.close_client();
        ASSERT_TRUE(step_until([&] { return app.nap.state != nap_connected; }));
        EXPECT_TRUE(view.has_line(c.line));
        EXPECT_EQ(app.nap.state, c.state);
    }
}

// Expected lengths: up to and including \n when there is one, through \r when there is no \n
// ("a\rb" gives 2), and 0 for an incomplete line.
TEST(RedirectorLine, FindsTheLineAndBoundsTheHost) {
    EXPECT_EQ(redirector_line_length("1.2.3.4:8888\n"), 13u);
    EXPECT_EQ(redirector_line_length("a\rb\n"), 4u);
    EXPECT_EQ(redirector_line_length("a\rb"), 2u);
    EXPECT_EQ(redirector_line_length("partial"), 0u);

    // A 300-character host is cut to 199 characters, and the port is still read after the colon.
    RedirectorAnswer a = parse_redirector_line(std::string(300, 'h') + ":8888");
    EXPECT_TRUE(a.has_address);
    EXPECT_EQ(a.host, std::string(199, 'h'));
    EXPECT_EQ(a.port, 8888);
    EXPECT_FALSE(parse_redirector_line("nothing").has_address);
    // A port that overflows, or an empty one after the colon, comes out as 0.
    EXPECT_EQ(parse_redirector_line("h:99999999999").port, 0);
    // An embedded NUL ends the host at "ho".
    EXPECT_EQ(parse_redirector_line(std::string("ho\0st:1", 7)).host, "ho");
    EXPECT_EQ(parse_redirector_line("h:").port, 0);
}

} // namespace
} // namespace quavern
