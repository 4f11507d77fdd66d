// Fifty users downloading from us and one download of ours at once, through the pump a window
// runs (woken by its sockets or a 100 ms timer): the server's pings must be answered within
// 1 s and no pump run may keep the window waiting 100 ms or more. Both are absolute limits;
// the "baseline" beside them is the same pump idle with the data port open.
// Gating: exits 1 when a limit is missed. QUAVERN_BENCH_PAIRS changes the pairs (default 5).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/pump.h"
#include "net/wire.h"
#include "support/download_rig.h"
#include "support/pairs.h"
#include "support/scripted_downloader.h"
#include "support/scripted_peer.h"
#include "support/upload_rig.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int crowd = 50;
constexpr long long shared_bytes = 8LL << 20;
constexpr long long download_bytes = 64LL << 20;

int pair_count() {
    return int(bench::env_number("QUAVERN_BENCH_PAIRS", 5, 3));
}

double since(Steady::time_point t) {
    return std::chrono::duration<double>(Steady::now() - t).count();
}

struct Figures {
    double longest_gap = 0, slowest_pong = 0;
};

// Runs the pump until `done` or 120 s, pinging every 200 ms; records the longest gap between
// runs and the slowest answer to a ping.
template <class Done> bool run_pump(UploadRig& rig, Figures& f, Done done) {
    App& app = rig.app;
    auto start = Steady::now(), last = start, ping_sent = start;
    bool waiting_pong = false;
    while (!done()) {
        if (since(start) > 120) return false;
        // The window waits while a run works: the longest run is its longest pause.
        last = Steady::now();
        pump(app);
        f.longest_gap = std::max(f.longest_gap, since(last));
        for (const auto& frame : rig.server.frames())
            if (frame.type == 750 && waiting_pong) {
                f.slowest_pong = std::max(f.slowest_pong, since(ping_sent));
                waiting_pong = false;
            }
        if (!waiting_pong && since(ping_sent) > 0.2) {
            rig.server.send(std::string("\0\0\xee\x02", 4)); // 750 with an empty payload
            ping_sent = Steady::now();
            waiting_pong = true;
        }
        std::vector<pollfd> fds{{app.nap.socket, POLLIN, 0}, {app.data_port.listener, POLLIN, 0}};
        for (const auto& w : app.data_port.waiting)
            fds.push_back({w.socket, POLLIN, 0});
        for (const auto& t : app.transfers.slots)
            if (t && t->socket > 0)
                fds.push_back(
                    {t->socket,
                     short(t->direction == TransferDirection::download ? POLLIN : POLLOUT), 0});
        ::poll(fds.data(), fds.size(), 100);
    }
    return !waiting_pong || since(ping_sent) < 1;
}

double idle(UploadRig& rig) {
    Figures f;
    auto start = Steady::now();
    if (!run_pump(rig, f, [&] { return since(start) > 0.5; })) return -1;
    return f.longest_gap * 1000;
}

double busy(UploadRig& rig, const std::string& name, Figures& worst) {
    App& app = rig.app;
    Figures f;
    std::vector<std::unique_ptr<ScriptedDownloader>> peers;
    // Users come one after another, as they do: at most 20 may wait for their request at once.
    for (int i = 0; i < crowd; ++i) {
        std::string nick = "user" + std::to_string(i);
        rig.ask(nick, name);
        DownloaderScript s{UploadRig::get(nick, name, 0)};
        s.count_only = true;
        peers.push_back(std::make_unique<ScriptedDownloader>(rig.port, s));
        if (!run_pump(rig, f, [&] { return peers.back()->received_size() > 0; })) return -1;
    }
    PeerScript p;
    p.generated = download_bytes;
    ScriptedPeer sharing(p);
    app.search.results.clear();
    download_from_search(app, "peer\\big.bin", download_bytes, "peer", sharing.port());
    bool ran = run_pump(rig, f, [&] {
        for (auto& d : peers)
            if (!d->finished()) return false;
        for (auto& t : app.transfers.slots)
            if (t && t->state != TransferState::done) return false;
        return true;
    });
    bool good = ran;
    if (!ran) std::fprintf(stderr, "the transfers did not end within 120 s\n");
    for (auto& d : peers)
        if (d->received_size() != 1 + 7 + std::size_t(shared_bytes)) {
            std::fprintf(stderr, "a downloader got %zu bytes\n", d->received_size());
            good = false;
        }
    for (auto& t : app.transfers.slots) {
        if (t->error)
            std::fprintf(stderr, "%s: %s\n", t->user.c_str(), transfer_error_text(t->error));
        good = good && t->error == 0;
        if (t->direction == TransferDirection::download) ::unlink(t->local_path.c_str());
    }
    while (!app.transfers.slots.empty())
        remove_transfer(app, 0);
    worst.longest_gap = std::max(worst.longest_gap, f.longest_gap);
    worst.slowest_pong = std::max(worst.slowest_pong, f.slowest_pong);
    return good ? f.longest_gap * 1000 : -1;
}

} // namespace

int main() {
    UploadRig rig;
    SystemClock real;
    rig.app.clock = &real;
    // The program's server socket never blocks (the connection opens it so).
    ::fcntl(rig.app.nap.socket, F_SETFL, ::fcntl(rig.app.nap.socket, F_GETFL) | O_NONBLOCK);
    rig.app.settings.upload_slots = crowd + 10;
    std::string data(std::size_t(shared_bytes), '\0');
    for (long long i = 0; i < shared_bytes; ++i)
        data[std::size_t(i)] = pattern_byte(i);
    const std::string name = rig.share("crowd.bin", data);
    const int pairs = pair_count();
    Figures worst;
    auto results = bench::alternate_pairs(
        pairs, [&] { return idle(rig); }, [&] { return busy(rig, name, worst); });
    bench::Report report{"longest pump gap, 50 uploads + 1 download",
                         "ms",
                         "idle pump",
                         "busy pump",
                         1e9, // the limit below is absolute
                         bench::Goal::at_most};
    int status = bench::report(report, results, pairs);
    std::printf("  longest pump gap      : %10.1f ms, target < 100: %s\n", worst.longest_gap * 1000,
                worst.longest_gap < 0.1 ? "met" : "MISSED");
    std::printf("  slowest ping answer   : %10.1f ms, target < 1000: %s\n",
                worst.slowest_pong * 1000, worst.slowest_pong < 1 ? "met" : "MISSED");
    if (status == 0 && (worst.longest_gap >= 0.1 || worst.slowest_pong >= 1)) status = 1;
    return status;
}
