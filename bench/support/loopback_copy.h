#pragma once
// What the download benchmarks share: their floor (the scripted peer's pattern bytes through
// one plain loopback connection into a file), the pump loop that times the program's side,
// and the check of a downloaded file against that pattern.
#include <chrono>
#include <functional>
#include <string>

namespace quavern {
struct App;
struct TransferRecord;
} // namespace quavern

namespace quavern::test {

double seconds_since(std::chrono::steady_clock::time_point start);

// QUAVERN_BENCH_BYTES (default 64 MiB) and QUAVERN_BENCH_PAIRS (at least 5).
long long bench_file_size();
int bench_pair_count(int fallback);

// Every byte of the file against the peer's pattern; outside the timed part of either side.
bool check_file(const std::string& path, long long size);

// A download row's figure once it is Done: MB/s over `seconds`, or -1 when it failed or its
// file is not the pattern. The file is removed either way.
double download_rate(const TransferRecord& t, long long size, double seconds);

class ServerEnd;
// The pump loop a window runs, until row `t` is Done (600 s at most): `before_run`, then
// run_transfers with a redraw every 500 ms, the server read now and then, and a 100 ms timer
// woken early by input on the data port (or the peer waiting there) or the row's socket.
// The clock starts when the row starts Downloading, as the plain copy's does once the size
// is read. The download_rate of the row.
double pump_download(App& app, ServerEnd& server, const TransferRecord& t, long long size,
                     const std::function<void()>& before_run = {});

// The same bytes through one plain loopback connection into `path`: MB/s, -1 when the file is
// not all there and right, 0 when it could not connect.
double baseline(long long size, const std::string& path);

} // namespace quavern::test
