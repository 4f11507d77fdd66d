// The pump in the window's own event loop (its 100 ms timer and socket notifiers): CPU taken
// while idle with half a frame waiting and while a peer stalls a download, and the longest
// gap between two pump runs during a 1 GiB loopback download. Baseline: CPU while logged in
// with nothing waiting, measured first in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/pump.h"
#include "core/app.h"
#include "main_window.h"
#include "net/wire.h"
#include "qt_view.h"
#include "support/fixture.h"
#include "support/pairs.h"
#include "support/scripted_peer.h"
#include "support/scripted_server.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

double env_number(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text ? std::atof(text) : fallback;
}

// Runs the event loop until done() or the time is up; true when done() held.
bool run_loop(
    double seconds, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the pump timer wakes it
        if (done()) return true;
    }
    return done();
}

// Percent of one core the process took over `seconds` of the event loop.
double cpu_percent(double seconds) {
    double before = bench::process_cpu_seconds();
    auto start = Steady::now();
    run_loop(seconds);
    double wall = std::chrono::duration<double>(Steady::now() - start).count();
    return 100.0 * (bench::process_cpu_seconds() - before) / wall;
}

struct Program {
    ui::MainWindow window;
    ui::QtView view{window};
    SystemClock clock;
    App app{view, clock};
    QTimer timer;
    Steady::time_point last_run{};
    double longest_gap = 0;
    bool measuring = false;

    explicit Program(const std::string& home) {
        view.attach(app);
        app.home_dir = home;
        auto run = [this] {
            auto now = Steady::now();
            if (measuring && last_run != Steady::time_point{})
                longest_gap =
                    std::max(longest_gap, std::chrono::duration<double>(now - last_run).count());
            last_run = now;
            pump(app);
        };
        QObject::connect(&timer, &QTimer::timeout, run);
        timer.start(100);
        view.on_input = run;
    }
    void log_in(int fd) {
        app.nap.socket = fd;
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        view.arm_input(fd);
    }
    TransferRecord* row() {
        return app.transfers.slots.empty() ? nullptr : app.transfers.slots[0].get();
    }
    // Asks for a file from a peer listening on 127.0.0.1:port.
    void download(int port, long long size) {
        auto r = std::make_unique<SearchResult>();
        r->filename = "music\\big.mp3";
        r->size = size;
        r->user = "peer";
        app.search.results.push_back(std::move(r));
        request_download(app, DownloadSource::search, int(app.search.results.size()) - 1);
        pump(app);
        transfer_download_ack(app,
                              tokenize("peer " + std::to_string(ScriptedPeer::server_address()) +
                                       " " + std::to_string(port) + " \"music\\big.mp3\" md5 8"));
    }
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const double seconds = env_number("QUAVERN_BENCH_SECONDS", 10);
    const long long bytes = (long long)env_number("QUAVERN_BENCH_BYTES", double(1LL << 30));
    TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    std::string in = home.str() + "/";
    Program program(home.str());
    set_field(program.app.settings.incoming_path, in);
    set_field(program.app.settings.user_name, "me");
    SocketPeer server;
    program.log_in(server.program_fd());
    run_loop(0.5);

    std::printf("Event loop with the 100 ms timer and socket notifiers, %.0f s per figure\n",
                seconds);
    const double idle = cpu_percent(seconds);
    std::printf("  logged in, nothing waiting (baseline) : %6.2f %% of a core\n", idle);
    if (!(idle < 50)) {
        std::fprintf(stderr, "baseline could not run: the idle loop is not idle\n");
        return 1;
    }

    std::string frame = frame_bytes(621, "never finished");
    server.send_raw(frame.substr(0, 3));
    const double half = cpu_percent(seconds);
    std::printf("  half a frame waiting                  : %6.2f %% (target <= 1 %%, ratio to "
                "target %.2f)\n",
                half, half / 1.0);
    server.send_raw(frame.substr(3));
    run_loop(0.2);

    // A peer that sends the ack, the size and some data, then stops for good.
    ScriptedServer stalling;
    program.download(stalling.port(), 1'000'000);
    bool acked = false;
    bool requested = run_loop(5, [&] {
        stalling.poll();
        if (stalling.connected() && !acked) {
            stalling.send_raw("1");
            acked = true;
        }
        return std::count(stalling.received().begin(), stalling.received().end(), '"') == 2;
    });
    stalling.send_raw("1000000" + std::string(5000, 'x'));
    bool stalled = requested && run_loop(5, [&] {
                       stalling.poll();
                       return program.row() && program.row()->received == 5000;
                   });
    if (!stalled) {
        std::fprintf(stderr, "the stalling peer's download did not start\n");
        return 1;
    }
    const double stall = cpu_percent(seconds);
    std::printf("  download from a peer that stalls      : %6.2f %% (target <= 1 %%, ratio to "
                "target %.2f)\n",
                stall, stall / 1.0);
    program.app.transfers.selected = 0;
    transfer_delete(program.app);
    run_loop(0.2);

    PeerScript script;
    script.generated = bytes;
    ScriptedPeer peer(script);
    program.download(peer.port(), bytes);
    run_loop(10, [&] { return program.row() && program.row()->state == transfer_downloading; });
    program.measuring = true;
    auto start = Steady::now();
    bool done =
        run_loop(600, [&] { return !program.row() || program.row()->state == transfer_done; });
    double took = std::chrono::duration<double>(Steady::now() - start).count();
    program.measuring = false;
    const bool whole = done && program.row() && program.row()->received == bytes &&
                       program.row()->error == error_none;
    std::printf("  %4.0f MiB loopback download           : %s, %.1f MB/s\n",
                double(bytes) / (1 << 20), whole ? "complete" : "FAILED",
                double(bytes) / took / 1e6);
    std::printf("  longest gap between pump runs         : %6.1f ms (target <= 100 ms, ratio to "
                "target %.2f)\n",
                program.longest_gap * 1000, program.longest_gap * 1000 / 100);
    std::remove((in + "big.mp3").c_str());
    return whole ? 0 : 1;
}
