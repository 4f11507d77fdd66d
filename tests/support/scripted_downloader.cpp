/*
 * Runs one download client on its own thread from construction until the destructor sets stop_ and
 * joins. The thread reads everything the server sends into received_ under mutex_. It sends the
 * scripted request only after the first bytes arrive, unless send_nothing is set. Timing runs from
 * that send to the end of the connection. A pause_after limit stops reading, so the server's
 * writes back up until resume().
 */
#include "support/scripted_downloader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "support/loopback.h"

namespace quavern::test {

ScriptedDownloader::ScriptedDownloader(int port, DownloaderScript script)
    : script_(std::move(script)) {
    thread_ = std::thread([this, port] { run(port); });
}

ScriptedDownloader::~ScriptedDownloader() {
    stop_ = true;
    thread_.join();
}

std::string ScriptedDownloader::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::size_t ScriptedDownloader::received_size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size() + counted_;
}

double ScriptedDownloader::seconds() const {
    return std::chrono::duration<double>(finished_at_ - requested_at_).count();
}

void ScriptedDownloader::run(int port) {
    int fd = connect_loopback(port, script_.receive_buffer);
    if (fd < 0) {
        finished_ = true;
        return;
    }
    // Starting as already requested means no request is ever sent.
    bool requested = script_.send_nothing;
    char buffer[65536];
    while (!stop_) {
        // While paused the socket is not read at all, so the peer's send buffer fills.
        if (script_.pause_after && !resumed_ && received_size() >= script_.pause_after) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        std::size_t room = sizeof buffer;
        // Reads are clipped to what is left before the pause, e.g. pause_after 100 with 96 in hand
        // reads at most 4.
        if (script_.pause_after && !resumed_)
            room = std::min(room,
                            script_.pause_after - std::min(script_.pause_after, received_size()));
        ssize_t n = ::recv(fd, buffer, room ? room : 1, 0);
        if (n <= 0) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t keep = std::size_t(n);
            // count_only stores only the first 64 bytes overall; the rest goes into counted_, so
            // received_size still counts it.
            if (script_.count_only)
                keep = std::min(keep, 64 - std::min<std::size_t>(64, received_.size()));
            received_.append(buffer, keep);
            counted_ += std::size_t(n) - keep;
        }
        if (requested) continue;
        requested = true;
        requested_at_ = std::chrono::steady_clock::now();
        send_in_pieces(fd, script_.request, script_.piece, stop_);
    }
    finished_at_ = std::chrono::steady_clock::now();
    ::close(fd);
    finished_ = true;
}

} // namespace quavern::test
