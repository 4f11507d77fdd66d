// The update check against Debian's HTTP server and a scripted responder, through "/update"
// and the weekly run of the pump.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "app/pump.h"
#include "core/settings.h"
#include "core/text.h"
#include "media/library.h"
#include "net/commands.h"
#include "net/http_answer.h"
#include "net/update_check.h"
#include "support/http_responder.h"
#include "support/mp3_fixtures.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::HttpResponder;

// Fixture joining gtest with test::HttpFixture, which supplies the app, view, clock and home used
// below. Each test points the update check at the local host, so it only has to set the port.
struct Update : ::testing::Test, test::HttpFixture {
    Update() {
        // Registered here so that run_command can carry "/update" to the check in the tests below.
        register_update_check(app);
        app.servers.update_host = "127.0.0.1";
    }
    // The console lines without their time stamps.
    std::vector<std::string> console() {
        // Each recorded line loses everything up to and including its first "] ", which ends the
        // time stamp.
        std::vector<std::string> lines;
        for (const std::string& l : view.lines())
            lines.push_back(l.substr(l.find("] ") + 2));
        // Clearing the recorded lines makes the next call return only what was printed after this
        // one, which the per-case loop relies on.
        view.area_lines.clear();
        return lines;
    }
};

// Against a real server, the check's result depends on the file. The own version text gives 0, any
// other text gives 1, and a missing file gives update_unavailable. Even after that failed try,
// last_update_check equals the clock's now.
TEST_F(Update, AgainstARealHttpServer) {
    test::TempDir site;
    test::PythonHttpServer server(site.str());
    ASSERT_GT(server.port(), 0);
    app.servers.update_port = server.port();
    EXPECT_EQ(own_version_text(), "Quavern 1.0");
    // The temporary ofstream is closed at the end of the full expression, so the file is complete
    // before the check reads it.
    std::ofstream(site.path / "version.txt") << own_version_text() << "\n";
    EXPECT_EQ(check_for_update(app), 0);
    std::ofstream(site.path / "version.txt") << "Quavern 1.1\n";
    EXPECT_EQ(check_for_update(app), 1);
    std::filesystem::remove(site.path / "version.txt");
    EXPECT_EQ(check_for_update(app), update_unavailable);
    EXPECT_EQ(app.settings.last_update_check, std::uint32_t(clock.now()));
}

// Each answer is served twice: once to a direct check_for_update and once to "/update". The
// returned code and the console line therefore come from the same reply. Trailing CR/LF or NUL
// bytes after the version still count as equal, and "1.0 beta" counts as newer. A 404, or no
// status line at all, gives update_unavailable. A header never closed by a blank line gives
// update_unknown_reply. No answer ends in the timeout code -8.
TEST_F(Update, EachOutcomeInTheConsole) {
    struct Case {
        std::optional<std::string> answer;
        int code;
        std::vector<std::string> lines;
    };
    const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    for (const Case& c : std::vector<Case>{
             {ok + "Quavern 1.0\r\n\n", 0, {"* There is no newer version of Quavern\n"}},
             {ok + std::string("Quavern 1.0\0\0", 13),
              0,
              {"* There is no newer version of Quavern\n"}},
             {ok + "Quavern 1.0 beta\n",
              1,
              {"* There is a new version of Quavern available, check the Home Page !\n"}},
             {"HTTP/1.1 404 Not Found\r\n\r\nQuavern 1.0",
              update_unavailable,
              {"* Update error: Temporary unavailable !\n"}},
             {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n",
              update_unknown_reply,
              {"* Update error: Unknown reply from server !\n"}},
             {"Quavern 1.0\n", update_unavailable, {"* Update error: Temporary unavailable !\n"}},
             {std::nullopt, -8, {"* Update error: Timeout !\n"}},
         }) {
        // One answer for each of the two runs of this case; with std::nullopt neither run gets a
        // reply.
        HttpResponder responder({c.answer, c.answer});
        app.servers.update_port = responder.port();
        // The number of connections the responder must have finished before a wait may move the
        // clock; it becomes 2 before the "/update" run.
        int calls = 1;
        // The clock moves (for the time-out) only once the responder is through with the
        // connection.
        view.on_wait = [&] {
            // While the responder is still on the current connection, a wait only sleeps, so the
            // time-out cannot fire before the reply is out. After that, each wait advances the
            // manual clock one second, which is what ends the nullopt case.
            if (responder.done() < calls)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                clock.advance(1);
        };
        EXPECT_EQ(check_for_update(app), c.code) << c.lines[0];
        calls = 2;
        run_command(app, "/update");
        EXPECT_EQ(console(), c.lines);
        // Both runs must have reached the responder, and the first request must match this fixed
        // text byte for byte.
        ASSERT_EQ(responder.requests().size(), 2u);
        EXPECT_EQ(responder.requests()[0],
                  "GET /version.txt HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, "
                  "image/pjpeg, */*\r\nAccept-Language: en-us,fr;q=0.5\r\nAccept-Encoding: gzip, "
                  "deflate\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)\r\nHost: "
                  "localhost\r\n\r\n");
    }
    // The newer version asked its question (the scripted view closes it without a button).
    ASSERT_EQ(view.asks.size(), 1u);
    // Over the whole loop only one question is recorded, although the newer-version case was
    // checked by two runs.
    EXPECT_EQ(view.asks[0].title, "New Version");
    EXPECT_EQ(view.asks[0].message, "There is a new version of Quavern available !");
    // Code -2 is not produced by any case above, so its text is checked on its own.
    EXPECT_EQ(update_error_text(-2), "Unable to resolve remote host !");
}

TEST_F(Update, ACheckStartedWhileOneRunsReturnsAtOnce) {
    // The answer waits for the second call, so the first one is surely still running.
    std::atomic<int> nested{-1};
    // The predicate keeps the answer back while it returns true, that is until the nested call has
    // returned. The outer check is therefore still waiting when the nested one starts.
    HttpResponder responder({"HTTP/1.0 200 OK\r\n\r\nQuavern 2.0"}, [&] { return nested == -1; });
    app.servers.update_port = responder.port();
    view.on_wait = [&] {
        // Only the first wait starts the nested check; later waits just sleep until the held
        // answer arrives. The nested call must return 0 at once without sending a request, leaving
        // one request in all.
        if (nested == -1) nested = check_for_update(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(check_for_update(app), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(responder.requests().size(), 1u);
}

// "New Version" clicked during a long burst of server messages: the check waits inside the
// connection step's event round, and the pump's runs meanwhile still serve every step not under
// way (here a library scan), as they do under a modal dialog.
TEST_F(Update, ACheckWaitingInsideAnEventRoundLeavesTheOtherStepsServed) {
    // 600 files make the scan take many pieces, so it is still under way when the check starts
    // waiting.
    test::TempDir music;
    const std::string frame = test::mpeg_frame(test::FrameShape{});
    for (int i = 0; i < 600; ++i)
        test::write_bytes(music.str() + "/" + std::to_string(i) + ".mp3", frame);
    register_library_handlers(app);
    view.texts["tx_library_path"] = music.str();
    library_scan_handler(app, true); // its first piece only
    ASSERT_TRUE(app.library.scanning());

    std::atomic<bool> scanned{false};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The answer is held until the scan has ended, or at most two seconds. The check thus keeps
    // waiting for as long as the pump has scan work to do.
    HttpResponder responder({"HTTP/1.0 200 OK\r\n\r\nQuavern 2.0"}, [&] {
        return !scanned && std::chrono::steady_clock::now() < deadline;
    });
    app.servers.update_port = responder.port();
    view.on_wait = [&] {
        // The pump runs from inside the check's wait, which is how the scan can finish before the
        // answer is released.
        pump(app);
        scanned = !app.library.scanning();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    app.pump.busy = step_connection; // inside the connection step...
    app.pump.in_pump_events = 1;     // ...handing the toolkit its events
    EXPECT_EQ(check_for_update(app), 1);
    EXPECT_TRUE(scanned);
    EXPECT_EQ(app.library.nodes.size(), 600u);
}

// With proxy_mode 1 the pump sends no request, even though the last check is over a week old. With
// the proxy off, the same pump asks, and the "Never" button turns update_check off and stamps the
// time.
TEST_F(Update, ThePumpChecksWeeklyWhenLoggedInWithoutAProxy) {
    test::SocketPeer index;
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    app.nap.socket = index.program_fd();
    app.settings.update_check = 1;
    HttpResponder responder({"HTTP/1.0 200 OK\r\n\r\nQuavern 2.0\n"});
    app.servers.update_port = responder.port();

    app.settings.proxy_mode = 1;
    // 604801 s is 7 × 86400 + 1, one second past a week.
    app.settings.last_update_check = std::uint32_t(clock.now() - 604801);
    pump(app);
    EXPECT_TRUE(responder.requests().empty());

    app.settings.proxy_mode = 0;
    // Answer index 2 picks the third button, which the checks below show is labelled "Never".
    view.ask_answers.push_back({2, ""}); // "Never"
    pump(app);
    EXPECT_EQ(responder.requests().size(), 1u);
    ASSERT_EQ(view.asks.size(), 1u);
    EXPECT_EQ(view.asks[0].button3, "Never");
    EXPECT_EQ(app.settings.update_check, 0u);
    EXPECT_EQ(app.settings.last_update_check, std::uint32_t(clock.now()));

    // Saved: a fresh start reads the answer back.
    App again(view, clock);
    // A second App on the same home directory reads back what the first one saved, so both the
    // answer and the stamp reached the settings file.
    again.home_dir = home.str();
    load_settings(again);
    EXPECT_EQ(again.settings.update_check, 0u);
    EXPECT_EQ(again.settings.last_update_check, std::uint32_t(clock.now()));
    app.nap.socket = 0;
}

// http_body_start returns the offset just past the header's end, or npos when no end is found. In
// the second case the CRLF pair that follows the body is chosen over the earlier "\n\n": 15 + 2 +
// 1 + 4 = 22. "\n\r\n\r" and "\r\r" are accepted as ends too.
TEST(HttpAnswer, BodyStartAndStatus) {
    struct Case {
        std::string answer;
        std::size_t body;
        int status;
    };
    const std::size_t none = std::string::npos;
    for (const Case& c : std::vector<Case>{
             {"HTTP/1.0 200 OK\r\n\r\nx", 19, 200},
             {"HTTP/1.0 200 OK\n\nx\r\n\r\n", 22, 200}, // the full end is looked for first
             {"HTTP/1.0 301 Moved\n\r\n\rx", 22, 301},
             {"HTTP/1.0 200 OK\r\rx\n\n", 17, 200},
             {"HTTP/1.0 200 OK\r\nx", none, 200},
             {"HTTP/1.0", none, 0},
             {"HTTP/1.0 99999999999999 x", none, 2147483647},
             {"", none, 0},
         })
        EXPECT_EQ(http_body_start(c.answer), c.body) << c.answer;
    // Leading blanks and tabs before the version and between fields are skipped, and a sign is
    // accepted. A field not starting with a digit or sign reads as 0.
    EXPECT_EQ(http_status_number("  HTTP/1.1\t404 Not Found"), 404);
    EXPECT_EQ(http_status_number("HTTP/1.1 -7"), -7);
    EXPECT_EQ(http_status_number("HTTP/1.1 x200"), 0);
}

} // namespace
} // namespace quavern
