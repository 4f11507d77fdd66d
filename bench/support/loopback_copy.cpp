#include "support/loopback_copy.h"
#include "support/pairs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/transfer_state.h"
#include "support/loopback.h"
#include "support/scripted_peer.h"
#include "transfer/transfers.h"

namespace quavern::test {

using Steady = std::chrono::steady_clock;

double seconds_since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

long long bench_file_size() {
    return bench::env_number("QUAVERN_BENCH_BYTES", 1LL << 26);
}

int bench_pair_count(int fallback) {
    return int(bench::env_number("QUAVERN_BENCH_PAIRS", fallback, 5));
}

// Every byte of the file against the peer's pattern; outside the timed part of either side.
bool check_file(const std::string& path, long long size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<char> block(1 << 20);
    static const std::vector<char> pattern = [&] { // the pattern from any of its 251 phases
        std::vector<char> p(block.size() + 251);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = pattern_byte((long long)i);
        return p;
    }();
    long long at = 0;
    std::size_t n;
    bool same = true;
    while (same && (n = std::fread(block.data(), 1, block.size(), f)) > 0) {
        same = std::memcmp(block.data(), pattern.data() + at % 251, n) == 0;
        at += (long long)n;
    }
    std::fclose(f);
    return same && at == size;
}

double download_rate(const TransferRecord& t, long long size, double seconds) {
    bool good = t.error == 0 && check_file(t.local_path, size);
    ::unlink(t.local_path.c_str());
    return good ? double(size) / seconds / 1e6 : -1;
}

double pump_download(App& app, ServerEnd& server, const TransferRecord& t, long long size,
                     const std::function<void()>& before_run) {
    auto start = Steady::now();
    auto data_start = start;
    bool flowing = false;
    long long redraw_mark = 0;
    while (t.state != TransferState::done && seconds_since(start) < 600) {
        if (before_run) before_run();
        long long now = app.clock->now_ns();
        bool redraw = now - redraw_mark >= 500'000'000;
        if (redraw) redraw_mark = now;
        run_transfers(app, redraw);
        // The server is another machine: its reading is not the program's work, but it must
        // read now and then so what the program tells it never piles up.
        if (redraw || t.state != TransferState::downloading) server.frames();
        if (!flowing && t.state == TransferState::downloading) {
            flowing = true;
            data_start = Steady::now();
        }
        if (t.state == TransferState::done) break;
        const DataPortState& d = app.data_port;
        pollfd p[2] = {
            {d.waiting.empty() ? (d.listener > 0 ? d.listener : -1) : d.waiting.back().socket,
             POLLIN, 0},
            {t.socket > 0 ? t.socket : -1, POLLIN, 0}};
        ::poll(p, 2, 100);
    }
    return download_rate(t, size, seconds_since(data_start));
}

// The same bytes through one plain loopback connection into a file.
double baseline(long long size, const std::string& path) {
    PeerScript s;
    s.generated = size;
    ScriptedPeer peer(s);
    int fd = connect_loopback(peer.port());
    if (fd < 0) return 0;
    char c;
    ::recv(fd, &c, 1, 0); // the "1"
    std::string request = "GETbench \"f\" 0";
    ::send(fd, request.data(), request.size(), 0);
    std::string digits = std::to_string(size);
    std::string skip(digits.size(), '\0');
    ::recv(fd, skip.data(), skip.size(), MSG_WAITALL);
    int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buffer(80000);
    auto start = Steady::now();
    long long got = 0;
    ssize_t n;
    while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
        if (::write(out, buffer.data(), std::size_t(n)) != n) break;
        got += n;
    }
    // Closed inside the timed part, as the download closes its file and socket in it.
    ::close(out);
    ::close(fd);
    double elapsed = seconds_since(start);
    bool good = got == size && check_file(path, size);
    ::unlink(path.c_str());
    return good ? double(size) / elapsed / 1e6 : -1;
}

} // namespace quavern::test
