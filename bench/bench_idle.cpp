// The pump in the window's own event loop (its 100 ms timer and socket notifiers): CPU taken
// with half a frame waiting and while a peer stalls a download, and the longest gap between
// two pump runs during loopback downloads at full speed. Each figure alternates in pairs with
// the same loop logged in with nothing waiting (its CPU, or its longest gap); the targets are
// on the measured side itself: at most 1 % of a core, gaps of at most 100 ms.
#include <QApplication>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/pump.h"
#include "core/app.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/pairs.h"
#include "support/pumped_window.h"
#include "support/scripted_peer.h"
#include "support/scripted_server.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;
using bench::run_loop;

namespace {

// Seconds from the environment, fractions allowed (bench::env_number reads whole numbers).
double env_seconds(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text ? std::atof(text) : fallback;
}

// Percent of one core the process took over `seconds` of the event loop.
double cpu_percent(double seconds) {
    double before = bench::process_cpu_seconds();
    auto start = Steady::now();
    run_loop(seconds);
    double wall = std::chrono::duration<double>(Steady::now() - start).count();
    return 100.0 * (bench::process_cpu_seconds() - before) / wall;
}

// The loop with what the figures need: a home folder, the login and one download.
struct Program : bench::PumpedWindow {
    explicit Program(const std::string& home) { app.home_dir = home; }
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

    // Removes the download row (and its file), so the next one starts from nothing.
    void drop_download() {
        if (!row()) return;
        app.transfers.selected = row()->id;
        transfer_delete(app);
    }
};

// A CPU share is floored at a thousandth of a percent: a side that took nothing measurable
// still ran, and the ratio stays defined.
double share(double percent) {
    return std::max(percent, 0.001);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const double seconds = env_seconds("QUAVERN_BENCH_SECONDS", 2);
    const long long bytes = bench::env_number("QUAVERN_BENCH_BYTES", 1LL << 28);
    constexpr int pairs = 5;
    TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    std::string in = home.str() + "/";
    Program program(home.str());
    set_field(program.app.settings.incoming_path, in);
    set_field(program.app.settings.user_name, "me");
    SocketPeer server;
    program.log_in(server.program_fd());
    run_loop(0.5);

    std::printf("Event loop with the 100 ms timer and socket notifiers, %.0f s per side\n",
                seconds);
    // Logged in, nothing waiting: the baseline of the CPU figures (-1 when the loop is not idle).
    auto idle = [&] {
        double percent = cpu_percent(seconds);
        return percent < 50 ? share(percent) : -1;
    };

    const std::string frame = frame_bytes(621, "never finished");
    auto half_frame = [&] {
        server.send_raw(frame.substr(0, 3));
        double percent = cpu_percent(seconds);
        server.send_raw(frame.substr(3));
        const Nap& nap = program.app.nap; // the completed frame was taken: nothing left over
        bool taken = run_loop(2, [&] { return nap.received.size() == nap.received_used; });
        return taken ? share(percent) : -1;
    };
    auto half_results = bench::alternate_pairs(pairs, idle, half_frame);

    // A peer that sends the ack, the size and some data, then stops for good.
    auto stalled_download = [&] {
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
        double percent = stalled ? cpu_percent(seconds) : -1;
        if (!stalled) std::fprintf(stderr, "the stalling peer's download did not start\n");
        program.drop_download();
        run_loop(0.2);
        return stalled ? share(percent) : -1;
    };
    auto stall_results = bench::alternate_pairs(pairs, idle, stalled_download);

    // Longest pump gap in ms over 1 s of the idle loop.
    auto idle_gap = [&] {
        program.reset();
        run_loop(1);
        return program.longest_gap_ms;
    };
    // Longest pump gap in ms while a download from the scripted peer runs at full speed; -1
    // unless every byte arrived.
    auto download_gap = [&] {
        PeerScript script;
        script.generated = bytes;
        ScriptedPeer peer(script);
        program.download(peer.port(), bytes);
        run_loop(10, [&] {
            return program.row() && program.row()->state == TransferState::downloading;
        });
        program.reset();
        auto start = Steady::now();
        bool done = run_loop(
            600, [&] { return !program.row() || program.row()->state == TransferState::done; });
        const double gap = program.longest_gap_ms; // nothing after this is measured
        double took = std::chrono::duration<double>(Steady::now() - start).count();
        const bool whole = done && program.row() && program.row()->received == bytes &&
                           program.row()->error == error_none;
        std::fprintf(stderr, "  %.0f MiB download: %s, %.1f MB/s\n", double(bytes) / (1 << 20),
                     whole ? "complete" : "FAILED", double(bytes) / took / 1e6);
        program.drop_download();
        return whole ? gap : -1;
    };
    auto gap_results = bench::alternate_pairs(pairs, idle_gap, download_gap);

    auto cpu_report = [](const char* what) {
        bench::Report r{what, "% of a core", "logged in, nothing waiting",
                        what, 1.0,           bench::Goal::at_most};
        r.target_on_measured = true;
        return r;
    };
    bench::Report gap{
        "longest pump gap",  "ms", "idle loop", "loopback download at full speed", 100,
        bench::Goal::at_most};
    gap.target_on_measured = true;
    return bench::worst(
        {bench::report(cpu_report("half a frame waiting"), half_results, pairs),
         bench::report(cpu_report("download from a peer that stalls"), stall_results, pairs),
         bench::report(gap, gap_results, pairs)});
}
