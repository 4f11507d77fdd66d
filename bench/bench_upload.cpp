// A 64 MiB upload to a scripted downloader through the real data port and run_transfers,
// against a plain read/send loop serving the same file over loopback to the same downloader,
// in alternated pairs. Both are timed by the downloader, from its request to the close.
// Gating: the upload must reach 0.9 of the plain copy. QUAVERN_BENCH_BYTES and
// QUAVERN_BENCH_PAIRS change size and pairs.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "support/loopback.h"
#include "support/loopback_copy.h"
#include "support/pairs.h"
#include "support/scripted_downloader.h"
#include "support/scripted_peer.h"
#include "support/upload_rig.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;

namespace {

bool whole(const ScriptedDownloader& d, long long size) {
    const std::string digits = std::to_string(size);
    const std::string head = d.received();
    const std::string want = "1" + digits + pattern_bytes(63 - digits.size());
    return d.received_size() == 1 + digits.size() + std::size_t(size) && head == want;
}

// The plain copy: one connection served with blocking pread/send of 80000-byte blocks.
double baseline(const std::string& path, long long size) {
    int port = 0;
    int listener = listen_loopback(1, port);
    if (listener < 0) return -1;
    std::thread server([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        ::send(fd, "1", 1, MSG_NOSIGNAL);
        char request[256];
        ::recv(fd, request, sizeof request, 0);
        std::string digits = std::to_string(size);
        ::send(fd, digits.data(), digits.size(), MSG_NOSIGNAL);
        int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(80000);
        long long at = 0;
        while (at < size) {
            ssize_t n = ::pread(file, buffer.data(), buffer.size(), at);
            if (n <= 0) break;
            ssize_t sent = 0;
            while (sent < n) {
                ssize_t m = ::send(fd, buffer.data() + sent, std::size_t(n - sent), MSG_NOSIGNAL);
                if (m <= 0) break;
                sent += m;
            }
            at += n;
        }
        ::close(file);
        ::close(fd);
    });
    DownloaderScript s{"GETbench \"f\" 0"};
    s.count_only = true;
    double seconds;
    bool good;
    {
        ScriptedDownloader d(port, s);
        while (!d.finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seconds = d.seconds();
        good = whole(d, size);
    }
    server.join();
    ::close(listener);
    return good ? double(size) / seconds / 1e6 : -1;
}

// The program's side: the pump loop a window runs, woken by the sockets it watches (the data
// port, the waiting peers, the upload's socket when it may write) or a 100 ms timer.
double upload(UploadRig& rig, const std::string& name, long long size) {
    rig.ask("bench", name);
    DownloaderScript s{UploadRig::get("bench", name, 0)};
    s.count_only = true;
    ScriptedDownloader d(rig.port, s);
    const int rows = int(rig.app.transfers.slots.size());
    while (!d.finished()) {
        run_transfers(rig.app, false);
        std::vector<pollfd> fds{{rig.app.data_port.listener, POLLIN, 0}};
        for (const auto& w : rig.app.data_port.waiting)
            fds.push_back({w.socket, POLLIN, 0});
        for (const auto& t : rig.app.transfers.slots)
            if (t && t->state == TransferState::uploading) fds.push_back({t->socket, POLLOUT, 0});
        ::poll(fds.data(), fds.size(), 100);
    }
    rig.frames();
    const bool good = whole(d, size) && int(rig.app.transfers.slots.size()) == rows + 1 &&
                      rig.app.transfers.slots.back()->error == 0;
    // Done rows would take every slot over many pairs.
    remove_transfer(rig.app, int(rig.app.transfers.slots.size()) - 1);
    return good ? double(size) / d.seconds() / 1e6 : -1;
}

} // namespace

int main() {
    const long long size = bench_file_size();
    const int pairs = bench_pair_count(21);
    UploadRig rig;
    const std::string name = rig.share("bench/big.bin", pattern_bytes(std::size_t(size)));
    const std::string path = rig.folder + "bench/big.bin";
    auto results = bench::alternate_pairs(
        pairs, [&] { return baseline(path, size); }, [&] { return upload(rig, name, size); });
    bench::Report report{"upload of " + std::to_string(size) + " bytes",
                         "MB/s",
                         "plain loopback copy",
                         "run_transfers",
                         0.9,
                         bench::Goal::at_least};
    return bench::report(report, results, pairs);
}
