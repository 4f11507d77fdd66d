// "Download List" against Debian's HTTP server and a scripted responder on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/pump.h"
#include "app/startup.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/commands.h"
#include "net/http_exchange.h"
#include "net/resolver.h"
#include "net/server_list.h"
#include "net/update_check.h"
#include "support/http_responder.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::HttpResponder;
using test::ui_event;

// A heading line and two servers; after loading, the pane lists the two built-in rows first, hence
// four rows with alpha at index 2.
const std::string listing = "Servers of the day\n"
                            "10.0.0.1 8888 OpenNap 1200 340000 55 alpha\n"
                            "10.0.0.2 7777 Other 15 2000 1 beta\n";

// handle_event returns only once the exchange has ended, so each test drives the waiting through
// view.on_wait, then checks the boxes shown and reads servers.txt back.
struct Download : ::testing::Test, test::HttpFixture {
    Download() {
        set_field(app.settings.server_host, "mine.example.org");
        register_server_list_handlers(app);
    }
    std::string servers_file() { return user_file(app, "servers.txt"); }
    std::string stored() { return test::read_bytes(servers_file()); }
    // Clears the recorded boxes, so each call returns only those shown since the previous one.
    std::vector<std::string> boxes() {
        std::vector<std::string> texts;
        for (auto& b : view.boxes)
            texts.push_back(b.second);
        view.boxes.clear();
        return texts;
    }
    void download(int port, const std::string& host = "127.0.0.1") {
        app.servers.directory_host = host;
        app.servers.directory_port = port;
        handle_event(app, ui_event("bt_server_download"));
    }
};

TEST_F(Download, ListFromARealHttpServer) {
    test::TempDir site;
    std::ofstream(site.path / "servers.php") << listing;
    test::PythonHttpServer server(site.str());
    ASSERT_GT(server.port(), 0);

    // It waits for the headers that the bare request never sends: the time-out changes
    // the form, and the full request gets the list.
    view.on_wait = [this] { clock.advance(1); };
    download(server.port());
    EXPECT_EQ(boxes(), std::vector<std::string>{"Unable to download list: Timeout !"});
    EXPECT_TRUE(app.servers.long_request);
    view.on_wait = nullptr;
    download(server.port());
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(stored(), listing.substr(0, listing.size() - 1)); // without its last line end
    struct stat st {};
    ASSERT_EQ(::stat(servers_file().c_str(), &st), 0);
    // The stored list is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(view.lists["ls_server"].size(), 4u);
    // Rows read name, address, port, network, then users and files with thousands separators, and
    // gigs.
    EXPECT_EQ(view.lists["ls_server"][2], "alpha\t10.0.0.1\t8888\tOpenNap\t1,200\t340,000\t55");
    EXPECT_TRUE(view.enabled["bt_server_download"]);
}

TEST_F(Download, OddAnswers) {
    std::string big_body;
    while (big_body.size() < 100000)
        big_body += "10.0.0.9 8888 N 1 2 3 x\n";
    std::string big = "HTTP/1.0 200 OK\r\n\r\n" + big_body;
    // Only the first 79,999 bytes of the answer are read; the 19 bytes of status line and blank
    // line are cut, so bytes 19 to 79,998 are stored, less any trailing line ends.
    std::string kept = big.substr(19, 79999 - 19);
    while (!kept.empty() && kept.back() == '\n')
        kept.pop_back();
    struct Case {
        const char* what;
        std::string answer;
        std::string box; // empty: stored
        std::string file;
    };
    const std::string old = "old list\n";
    // An answer with no status line is stored as sent; with a 200 status line, in either letter
    // case, the headers are dropped and trailing CR and LF trimmed. A non-200 status, unfinished
    // headers, an empty answer or a page with no server line leave the old file alone.
    for (const Case& c : std::vector<Case>{
             {"status 404", "HTTP/1.0 404 Not Found\r\n\r\n" + listing,
              "List temporary unavailable !", old},
             {"no status line", "10.0.0.9 8888 N 1 2 3 x\r\n", "", "10.0.0.9 8888 N 1 2 3 x\r\n"},
             {"status 200", "http/1.1 200 OK\r\nServer: x\r\n\r\n" + listing + "\r\n\r\n", "",
              listing.substr(0, listing.size() - 1)},
             {"no empty line after the headers", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n",
              "List temporary unavailable !", old},
             {"cut mid-header", "HTTP/1.1 200 OK\r\nConte", "List temporary unavailable !", old},
             {"nothing at all", "", "List temporary unavailable !", old},
             {"longer than 79,999 bytes", big, "", kept},
             {"a web page, no server line",
              "HTTP/1.1 200 OK\r\n\r\n<html><body>This domain is parked</body></html>\n",
              "List temporary unavailable !", old},
         }) {
        // Each case starts from the old file and the bare request form, so every request seen must
        // be the bare one.
        std::ofstream(servers_file()) << old;
        app.servers.long_request = false;
        HttpResponder responder({c.answer});
        download(responder.port());
        ASSERT_EQ(responder.requests().size(), 1u) << c.what;
        EXPECT_EQ(responder.requests()[0], "GET /servers.php\r\n") << c.what;
        EXPECT_EQ(boxes(),
                  c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box})
            << c.what;
        EXPECT_EQ(stored(), c.file) << c.what;
        // Only an answer without a list changes the request form.
        EXPECT_EQ(app.servers.long_request, !c.box.empty()) << c.what;
    }
    // Failed answers keep the table from the last stored list; here that is the long answer,
    // capped at 1000 rows.
    EXPECT_EQ(app.servers.entries.size(), 1000u); // the long answer filled the table
}

// Each answer without a list flips long_request, so the forms alternate: bare, full, then bare
// again. The third answer has no status line and so is stored byte for byte, its last newline
// included, and the flag ends cleared.
TEST_F(Download, TheRequestFormAlternatesAfterAnswersWithoutAList) {
    std::string not_found = "HTTP/1.0 404 Not Found\r\n\r\n";
    HttpResponder responder({not_found, not_found, listing});
    for (int i = 0; i < 3; ++i)
        download(responder.port());
    auto requests = responder.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "GET /servers.php\r\n");
    // The full form sends fixed browser-style headers and names the host as localhost, though the
    // connection goes to 127.0.0.1.
    EXPECT_EQ(requests[1],
              "GET /servers.php HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, "
              "image/pjpeg, */*\r\nAccept-Language: en-us,fr;q=0.5\r\nAccept-Encoding: gzip, "
              "deflate\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)\r\nHost: "
              "localhost\r\n\r\n");
    EXPECT_EQ(requests[2], requests[0]);
    EXPECT_EQ(stored(), listing);
    EXPECT_FALSE(app.servers.long_request);
}

// The silent responder never answers, the bound port refuses, and an empty host cannot be
// resolved; each failure shows its own box, leaves servers.txt untouched and re-enables the
// button.
TEST_F(Download, FailuresOfTheExchange) {
    HttpResponder silent({std::nullopt});
    // A port held bound but not listening: connects are refused, and nobody else takes it.
    int bound = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    // The bind used port 0, so getsockname reports the port the system chose.
    int closed_port = ntohs(sa.sin_port);
    struct Case {
        std::string host;
        int port;
        std::string box;
    };
    for (const Case& c :
         {Case{"127.0.0.1", silent.port(), "Unable to download list: Timeout !"},
          Case{"127.0.0.1", closed_port, "Unable to download list: Unable to connect !"},
          Case{"", 80, "Unable to download list: Unable to resolve remote host !"}}) {
        std::ofstream(servers_file()) << listing;
        view.on_wait = [this] { clock.advance(1); };
        std::int64_t start = clock.now_ns();
        download(c.port, c.host);
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(stored(), listing) << c.box;
        // Only a time-out says the other form may do better.
        EXPECT_EQ(app.servers.long_request, c.port == silent.port()) << c.box;
        app.servers.long_request = false;
        EXPECT_TRUE(view.enabled["bt_server_download"]);
        if (c.port == silent.port()) {
            // More than the 20 seconds without a byte, and not much more.
            EXPECT_GT(clock.now_ns() - start, 20'000'000'000);
            EXPECT_LE(clock.now_ns() - start, 22'000'000'000);
        }
    }
    ::close(bound);
}

// The replaced lookup gives the loopback address but succeeds only for servers.example.net, so
// that name reaches the responder; slow.example.net sleeps 300 ms and fails.
TEST_F(Download, NamesAreLookedUpWhileTheWindowWaits) {
    HttpResponder responder({listing});
    set_resolve_function([](const std::string& host, std::uint32_t& address) {
        if (host == "slow.example.net") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        address = htonl(INADDR_LOOPBACK);
        return host == "servers.example.net";
    });
    download(responder.port(), "servers.example.net");
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(stored(), listing);

    // A lookup that outlasts the time-out is a host that cannot be resolved.
    view.on_wait = [this] { clock.advance(1); };
    int waits = view.waits;
    download(80, "slow.example.net");
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"Unable to download list: Unable to resolve remote host !"});
    // Exactly 21 waits at 1 s each pass before it gives up, one past the 20 s limit.
    EXPECT_EQ(view.waits - waits, 21);
    // Clears the replaced lookup so later tests do not use it.
    set_resolve_function(nullptr);
}

// Closing the window while a download or an update check waits for a silent server ends the
// wait at once, with no box and no console line; the settings file still gets written.
TEST_F(Download, ClosingTheWindowEndsAWaitingExchange) {
    register_update_check(app);
    HttpResponder silent({std::nullopt, std::nullopt});
    app.servers.update_host = "127.0.0.1";
    app.servers.update_port = silent.port();
    // The responder's two silent answers are used one per round, so the close is issued once
    // done() reaches 1 in the download round and 2 in the update round.
    for (bool update : {false, true}) {
        app.closing = false;
        int waits_at_close = -1;
        view.waits = 0;
        view.on_wait = [&] {
            if (silent.done() < (update ? 2 : 1)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (waits_at_close < 0) {
                waits_at_close = view.waits;
                main_window_closed(app); // what the window's close does
            } else if (view.waits > waits_at_close + 100) {
                clock.advance(1); // without the fix, the time-out ends it at last
            }
        };
        if (update)
            run_command(app, "/update");
        else
            download(silent.port());
        ASSERT_GE(waits_at_close, 0);
        // Closing must end the wait within one more pass.
        EXPECT_LE(view.waits, waits_at_close + 1) << (update ? "update" : "download");
        EXPECT_EQ(boxes(), std::vector<std::string>{});
        for (const std::string& line : view.lines()) // closing says "Disconnected !"
            EXPECT_EQ(line.find("Update"), std::string::npos) << line;
        EXPECT_TRUE(std::filesystem::exists(user_file(app, "quavern.cfg")));
    }
}

// The index socket plays a logged-in server: at wait 2 it sends message 751 "bob", which pump
// answers with 752 "bob" while the download still waits, and at wait 3 a second press is refused,
// so the silent responder sees one request and its listing is never sent.
TEST_F(Download, TheConnectionIsServedAndASecondDownloadRefusedMeanwhile) {
    test::SocketPeer index;
    set_field(app.settings.user_name, "alice");
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    app.nap.socket = index.program_fd();
    HttpResponder silent({std::nullopt, listing});
    bool greyed_meanwhile = true;
    view.on_wait = [&] {
        if (view.waits == 2) index.send_frame(751, "bob");
        if (view.waits == 3) handle_event(app, ui_event("bt_server_download"));
        // Records whether the button ever came back on during the wait; it must not.
        greyed_meanwhile = greyed_meanwhile && !view.enabled["bt_server_download"];
        pump(app); // what the 100 ms timer does while the window waits
        // Until the request arrives only real time passes; after it, 0.5 s per wait brings on the
        // time-out.
        if (silent.requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            clock.advance(0.5);
    };
    download(silent.port());
    EXPECT_EQ(boxes(), std::vector<std::string>{"Unable to download list: Timeout !"});
    EXPECT_TRUE(greyed_meanwhile);
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(index.frames(), (std::vector<test::Frame>{{752, "bob"}}));
    EXPECT_TRUE(view.enabled["bt_server_download"]);
    app.nap.socket = 0;
}

// Codes run from 0 down to -11, indexing the texts by their negation; 0 and -11 both give "Unknown
// error !", and -8 gives the "Timeout !" seen in the download boxes.
TEST(ExchangeErrorTexts, EveryCode) {
    const char* texts[] = {"Unknown error !",
                           "Unable to resolve local host !",
                           "Unable to resolve remote host !",
                           "Unable to get a socket !",
                           "Unable to bind !",
                           "Unable to ioctl !",
                           "Unable to connect !",
                           "Unable to send !",
                           "Timeout !",
                           "Unexpected close connection !",
                           "Cancelled !",
                           "Unknown error !"};
    for (int code = 0; code >= -11; --code)
        EXPECT_STREQ(exchange_error_text(code), texts[-code]) << code;
}

// The first exchange opens a connection and leaves it in socket; the second reuses it, so the
// server accepts only once, and each read stops at the end marker "\n".
TEST(ExchangeReuse, AnOpenConnectionServesAgainUntilThePeerCloses) {
    test::HttpFixture f;
    test::ScriptedServer server;
    int socket = -1;
    ExchangeRequest r;
    r.flags = 0;
    r.host = "127.0.0.1";
    r.port = server.port();
    r.buffer_size = 100;
    r.end_marker = "\n";
    std::string answer;
    f.view.on_wait = [&] {
        server.poll();
        if (server.received().find("ping\n") != std::string::npos) {
            server.clear_received();
            server.send_raw("pong\n");
        }
    };
    for (int round = 0; round < 2; ++round) {
        r.request = "ping\n";
        EXPECT_EQ(blocking_exchange(f.app, socket, r, answer), 0);
        EXPECT_EQ(answer, "pong\n");
        EXPECT_GE(socket, 0);
    }
    EXPECT_EQ(server.accepted(), 1);

    // Without an end marker it reads to the close: an unexpected one without flag 2.
    f.view.on_wait = [&] {
        server.poll();
        if (!server.received().empty()) server.close_client();
    };
    // The close also resets socket to -1, so a later call starts from no connection.
    r.end_marker.clear();
    EXPECT_EQ(blocking_exchange(f.app, socket, r, answer), exchange_closed);
    EXPECT_EQ(socket, -1);
}

} // namespace
} // namespace quavern
