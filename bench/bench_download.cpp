// A 64 MiB download from the scripted peer over loopback through run_transfers, against a
// plain read/write copy of the same bytes over loopback (both files checked byte for byte once
// the clock has stopped), in 61 alternated pairs (short pairs keep both sides of a pair under
// the same machine noise, many of them steady the median). Prints both throughputs, the
// median ratio with its spread, peak RSS and the longest gap between pump ticks (event
// processing counts as a tick; the median over the downloads of each one's longest, so one
// moment the machine was busy elsewhere does not decide it). QUAVERN_BENCH_BYTES and
// QUAVERN_BENCH_PAIRS change size and pairs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <vector>

#include "net/wire.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/loopback_copy.h"
#include "support/pairs.h"
#include "support/scripted_peer.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

// Counts the longest pause between two moments the window could have been served.
class TickView : public RecordingView {
  public:
    void tick() {
        if (!measuring) return;
        auto now = Steady::now();
        if (seen_) longest = std::max(longest, std::chrono::duration<double>(now - last_).count());
        last_ = now;
        seen_ = true;
    }
    void process_events() override { tick(); }
    void area_append(int, const std::string&, std::uint32_t) override {}
    double longest = 0;
    bool measuring = false; // only while data flows

  private:
    Steady::time_point last_;
    bool seen_ = false;
};

// One download through run_transfers with a pump loop: a 100 ms timer, woken early by input
// on the transfer's socket. MB/s, or -1 when the bytes are not all there and right.
double download(long long size, const std::string& home, const std::string& in,
                std::vector<double>& longest_gaps) {
    TickView view;
    SystemClock clock;
    App app(view, clock);
    app.home_dir = home;
    ServerEnd server;
    log_in_for_downloads(app, server, in);

    PeerScript s;
    s.generated = size;
    ScriptedPeer peer(s);
    download_from_search(app, "bench\\big.bin", size, "peer", peer.port());
    TransferRecord& t = *app.transfers.slots[0];

    // The clock starts once the size has been read: the request before it waits on the
    // scripted peer, which pauses to see that the offset is complete.
    double rate = pump_download(app, server, t, size, [&] {
        view.measuring = t.state == TransferState::downloading;
        view.tick();
    });
    longest_gaps.push_back(view.longest);
    return rate;
}

} // namespace

int main() {
    long long size = bench_file_size();
    TempDir home;
    std::string in = home.str() + "/.ph/quavern/in/";
    std::filesystem::create_directories(in);
    std::vector<double> longest_gaps; // one per download
    const int pairs = bench_pair_count(61);
    auto results = bench::alternate_pairs(
        pairs, [&] { return baseline(size, in + "baseline.bin"); },
        [&] { return download(size, home.str(), in, longest_gaps); });
    bench::Report report{"download of " + std::to_string(size) + " bytes",
                         "MB/s",
                         "plain loopback copy",
                         "run_transfers",
                         0.9,
                         bench::Goal::at_least};
    int status = bench::report(report, results, pairs);
    return bench::worst(
        {status,
         bench::check("download: peak RSS", bench::peak_rss_mib(), "MiB", 64, bench::Goal::at_most),
         bench::check("download: longest pump tick gap (median of the downloads)",
                      bench::spread_of(longest_gaps).median * 1000, "ms", 100,
                      bench::Goal::at_most)});
}
