// Needs X: starts its own Xvfb (/usr/bin/Xvfb), so it runs without a desktop.
//
// A long burst into the real program's window on the X platform, as users run it: the
// program asks (a browse, or a search), the scripted index server answers with 10,000 browse
// entries and the end (or 1,000 search results and the end) and a ping, all in one write, and
// the figure is the time from that write until the pong comes back. Target: 0.5 s.
//
// Baseline: a plain client on the same loopback socket and scripted server that only frames
// and tokenizes the same burst and answers the ping: the floor of the server's write, loopback
// and framing, measured in the same run so machine load moves both. The offscreen platform is
// no baseline here: a window that handed the toolkit an event round per frame was as slow
// offscreen as on X once the whole road ran (receive loop, pump, painting).
// QUAVERN_BENCH_PLATFORM=offscreen measures the window there instead, to compare.
//
// The window is the program in a child process (the platform is chosen once per process),
// started by this executable with --window; it asks again as soon as an answer is through.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/program_fixture.h"
#include "net/wire.h"
#include "program.h"
#include "support/fixture.h"
#include "support/pairs.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double pong_target_s = 0.5;
// The window's answer against the plain client's: sorting and showing the rows make it about
// 5 (search) to 12 (browse) times the floor; an event round per frame made it over 500.
constexpr double ratio_target = 40.0;
constexpr int pairs = 7;
constexpr auto side_limit = std::chrono::seconds(30);
constexpr const char* xvfb = "/usr/bin/Xvfb";

struct Burst {
    const char* name;   // "browse" or "search": the child's mode
    int request_type;   // what the program sends to ask
    std::string bytes;  // the server's answer, then the ping
    const char* field;  // where the child types
    const char* text;   //   what
    const char* button; // what it presses
    const char* pane;   // the pane shown meanwhile
    const char* list;   // where the answer shows
    int rows;           //   as so many rows
    const char* label;  // for the report
};

std::string file_fields(int k) {
    return "\"C:\\Music\\Artist " + std::to_string(k % 37) + "\\Track " + std::to_string(k) +
           " - Some Title.mp3\" 0123456789abcdef " + std::to_string(1000000 + k * 4099) + " " +
           std::to_string(128 + (k % 3) * 32) + " 44100 " + std::to_string(120 + k % 240);
}

// Entries in no order, so the program's sort has work to do.
std::string answer_bytes(int entries, int entry_type, int end_type, bool browse) {
    std::string bytes;
    for (int i = 0; i < entries; ++i) {
        int k = int((i * 7919LL) % entries);
        std::string payload = browse ? "bob " + file_fields(k)
                                     : file_fields(k) + " user" + std::to_string(k % 97) +
                                           " 16777343 " + std::to_string(k % 11) + " 0";
        bytes += frame_bytes(entry_type, payload);
    }
    return bytes + frame_bytes(end_type, "") + frame_bytes(751, "pinger");
}

const Burst& burst(const std::string& name) {
    static const Burst browse{"browse",
                              211,
                              answer_bytes(10000, 212, 213, true),
                              "tx_hotlist_user",
                              "bob",
                              "bt_hotlist_browse",
                              "pn_hotlist",
                              "ls_hotlist",
                              10000,
                              "browse: 10,000 entries + end, then a ping"};
    static const Burst search{"search",
                              200,
                              answer_bytes(1000, 201, 202, false),
                              "tx_search_artist",
                              "Artist",
                              "bt_search_find",
                              "pn_search",
                              "tr_search",
                              1000,
                              "search: 1,000 results + end, then a ping"};
    return name == "browse" ? browse : search;
}

// The child: the real program, asking again whenever its last answer is shown whole; one
// shown short ends it (the bench then fails), so a quick pong never hides skipped work.
int run_window(int argc, char** argv, const Burst& b) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives an interrupted bench
    QApplication application(argc, argv);
    ui::Program program({});
    if (int status = program.start(); status != 0) return status;
    QWidget& window = program.window();
    auto* tabs = window.findChild<QTabWidget*>("pg_base");
    auto* pane = window.findChild<QWidget*>(b.pane);
    auto* field = window.findChild<QLineEdit*>(b.field);
    auto* button = window.findChild<QPushButton*>(b.button);
    auto* list = window.findChild<QTreeWidget*>(b.list);
    if (!tabs || !pane || !field || !button || !list) return 3;
    tabs->setCurrentWidget(pane);
    QTimer ask;
    bool asked = false;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        const Nap& nap = program.app().nap;
        if (!online(nap) || nap.browsing || nap.searching || !button->isEnabled()) return;
        if (asked && list->topLevelItemCount() != b.rows) {
            std::fprintf(stderr, "%s shows %d rows, not %d\n", b.list, list->topLevelItemCount(),
                         b.rows);
            QCoreApplication::exit(4);
            return;
        }
        asked = true;
        field->setText(b.text);
        button->click();
    });
    ask.start(50);
    return application.exec();
}

std::string self_path() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

std::string tail_of(const std::string& path) {
    std::string text = read_bytes(path);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// The scripted index server's side of one client: every request is answered with the burst.
class Side {
  public:
    explicit Side(const Burst& b) : burst_(b) {}
    virtual ~Side() = default;
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    // Logged in and its first answer taken (a warm-up, not counted).
    bool ready() {
        if (!serve_until([&] { return server_.has_frame(2) || !alive(); }) || !alive()) {
            failed("no login came");
            return false;
        }
        server_.send_frame(3, "");
        return pong_after_burst() > 0;
    }

    // Seconds from the burst's write to the pong, or -1.
    double pong_after_burst() {
        const int asked = served_ + 1;
        if (!serve_until([&] { return frames_of(burst_.request_type) >= asked; }))
            return failed("no request came");
        // The client has settled since its last answer, as a user's window would have.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server_.poll();
        auto start = Steady::now();
        server_.send_raw(burst_.bytes);
        if (!serve_until([&] { return frames_of(752) >= asked; })) return failed("no pong came");
        double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        served_ = asked;
        // Its next request shows it idle again, so the other side is measured alone.
        serve_until([&] { return frames_of(burst_.request_type) > asked; });
        return seconds;
    }

  protected:
    virtual bool alive() = 0;
    virtual std::string output() = 0; // what the client said, when it fails

    const Burst& burst_;
    ScriptedServer server_;

  private:
    int frames_of(int type) const {
        auto frames = server_.frames();
        return int(std::count_if(frames.begin(), frames.end(),
                                 [type](const Frame& f) { return f.type == type; }));
    }
    bool serve_until(const std::function<bool()>& done) {
        auto end = Steady::now() + side_limit;
        while (!done()) {
            if (Steady::now() > end) return false;
            if (!server_.poll()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    double failed(const char* what) {
        std::fprintf(stderr, "  %s (client %s); its output:\n%s\n", what,
                     alive() ? "running" : "gone", output().c_str());
        return -1;
    }

    int served_ = 0;
};

// The real program in a child process, under the platform the environment names.
class ProgramWindow final : public Side {
  public:
    ProgramWindow(const Burst& b, std::map<std::string, std::string> env) : Side(b) {
        write_account(home_.str(), server_.port());
        env["HOME"] = home_.str();
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{self_path(), "--window", b.name}, env, out(), err());
    }

  private:
    bool alive() override { return child_->running(); }
    std::string output() override { return tail_of(out()) + tail_of(err()); }
    std::string out() const { return home_.str() + "/out.txt"; }
    std::string err() const { return home_.str() + "/err.txt"; }

    TempDir home_;
    std::unique_ptr<ChildProcess> child_;
};

// The floor: a client that only frames and tokenizes what comes, answers the ping and asks
// again, on a blocking socket in a thread of its own.
class PlainClient final : public Side {
  public:
    explicit PlainClient(const Burst& b) : Side(b) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(server_.port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            running_ = false;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~PlainClient() override {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }

  private:
    bool alive() override { return running_; }
    std::string output() override { return "(a plain client)"; }
    bool send_all(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += std::size_t(n);
        }
        return true;
    }
    void run() {
        const std::string request = frame_bytes(burst_.request_type, burst_.text);
        send_all(frame_bytes(2, "plain secret 0 \"bench\" 0 1") + request);
        std::string buffer;
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, std::size_t(n));
            std::size_t used = 0;
            for (;;) {
                ParsedFrame f = parse_frame(std::string_view(buffer).substr(used));
                if (!f.complete) break;
                used += f.size;
                MessageTokens t = tokenize(f.payload);
                if (f.type == 751 && !send_all(frame_bytes(752, t[0]) + request)) break;
            }
            buffer.erase(0, used);
        }
        running_ = false;
    }

    int fd_ = -1;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Our own X server, on a display it picks; stopped with SIGTERM so it removes its lock.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        if (::access(xvfb, X_OK) != 0) return;
        // -displayfd 1 writes the display number it took to its standard output.
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"},
            std::map<std::string, std::string>{}, dir_.str() + "/display", dir_.str() + "/log");
        auto end = Steady::now() + std::chrono::seconds(10);
        while (server_->running() && Steady::now() < end) {
            std::string text = read_bytes(dir_.str() + "/display");
            if (!text.empty() && text.back() == '\n') {
                name_ = ":" + text.substr(0, text.size() - 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~VirtualDisplay() {
        if (!server_) return;
        server_->signal(SIGTERM);
        server_->wait(std::chrono::seconds(5));
    }
    const std::string& name() const { return name_; } // empty when it could not start

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

// The plain client and the window up, the pairs, the report; 0 when both targets are met.
int measure(const Burst& b, const std::string& platform, const std::string& display) {
    std::printf("%s\n", b.label);
    std::fflush(stdout);
    PlainClient plain(b);
    ProgramWindow window(b, {{"QT_QPA_PLATFORM", platform}, {"DISPLAY", display}});
    if (!plain.ready()) {
        std::printf("  FAILED: the baseline (plain framing client) could not run\n");
        return bench::baseline_failed;
    }
    if (!window.ready()) {
        std::printf("  FAILED: the window (%s) could not run\n", platform.c_str());
        return bench::measured_failed;
    }
    auto results = bench::alternate_pairs(
        pairs, [&] { return plain.pong_after_burst(); }, [&] { return window.pong_after_burst(); });
    int status =
        bench::report({std::string(b.label) + ", real window on " + platform, "s",
                       "plain framing client", "window", ratio_target, bench::Goal::at_most},
                      results, pairs);
    std::vector<double> shown;
    for (const auto& p : results)
        if (p.complete()) shown.push_back(p.measured);
    if (shown.empty()) return status;
    return bench::worst(
        {status, bench::check("pong after the burst", bench::spread_of(shown).median, "s",
                              pong_target_s, bench::Goal::at_most)});
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--window") == 0)
        return run_window(argc, argv, burst(argv[2]));
    // QUAVERN_BENCH_PLATFORM=offscreen measures the same on the platform that hid the cost.
    const char* chosen = std::getenv("QUAVERN_BENCH_PLATFORM");
    const std::string platform = chosen && *chosen ? chosen : "xcb";
    std::unique_ptr<VirtualDisplay> display;
    if (platform == "xcb") {
        display = std::make_unique<VirtualDisplay>();
        if (display->name().empty()) {
            std::printf("bench_burst_x: FAILED: no X display (%s could not start)\n", xvfb);
            return 1;
        }
    }
    int status = 0;
    for (const char* name : {"browse", "search"})
        status = std::max(status, measure(burst(name), platform, display ? display->name() : ""));
    return status;
}
