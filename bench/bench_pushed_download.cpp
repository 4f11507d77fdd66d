// A 64 MiB download from a user who cannot take connections: the peer connects to our data
// port and pushes (SEND, our offset, the data), read through run_transfers; against the plain
// loopback copy of bench_download, in alternated pairs, median of the ratios; target >= 0.9.
// The clock starts when the row starts Downloading, as the direct download's does once its
// size is read. QUAVERN_BENCH_BYTES and QUAVERN_BENCH_PAIRS change size and pairs.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "net/wire.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/loopback_copy.h"
#include "support/pairs.h"
#include "support/scripted_pusher.h"
#include "support/upload_rig.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

// Quiet console: the benchmark measures the transfer, not the view.
class QuietView : public RecordingView {
  public:
    void area_append(int, const std::string&, std::uint32_t) override {}
};

// One pushed download with a pump loop: a 100 ms timer, woken early by input on the data
// port or the transfer's socket. MB/s, or -1 when the bytes are not all there and right.
double pushed_download(long long size, const std::string& home, const std::string& in) {
    QuietView view;
    SystemClock clock;
    App app(view, clock);
    app.home_dir = home;
    ServerEnd server;
    log_in_for_downloads(app, server, in);
    app.settings.share_enabled = 1;
    app.settings.data_port = std::uint32_t(free_port());
    apply_data_port(app);

    download_from_search(app, "bench\\big.bin", size, "peer", 0);
    TransferRecord& t = *app.transfers.slots[0];
    if (t.state != TransferState::waiting_push) return -1;

    PusherScript script;
    script.request = "SENDpeer \"bench\\big.bin\" " + std::to_string(size);
    script.generated = size;
    ScriptedPusher peer(int(app.settings.data_port), script);
    return pump_download(app, server, t, size);
}

} // namespace

int main() {
    long long size = bench_file_size();
    TempDir home;
    std::string in = home.str() + "/.ph/quavern/in/";
    std::filesystem::create_directories(in);
    const int pairs = bench_pair_count(31);
    auto results = bench::alternate_pairs(
        pairs, [&] { return baseline(size, in + "baseline.bin"); },
        [&] { return pushed_download(size, home.str(), in); });
    bench::Report report{"pushed download of " + std::to_string(size) + " bytes",
                         "MB/s",
                         "plain loopback copy",
                         "run_transfers, pushed",
                         0.9,
                         bench::Goal::at_least};
    return bench::report(report, results, pairs);
}
