/*
 * Plays the two far ends of a pushed transfer on loopback, each on its own thread that the
 * constructor starts and the destructor stops by setting stop_ and joining. ScriptedPusher
 * connects out to the program, sends its scripted request once the program's first bytes arrive,
 * reads the offset the program answers, and then pushes file or pattern bytes from that offset.
 * PushTarget listens and sends "1" to the program that connects. It then collects the request
 * until request_size bytes have come, answers the scripted offset and records every later byte.
 * After each read, both copy what they have into a mutex-guarded string, so tests can call
 * answer(), request() or data() while the thread runs.
 */
#include "support/scripted_pusher.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "support/loopback.h"
#include "support/scripted_peer.h"

namespace quavern::test {

namespace {

// Waits (20 ms at a time, while `stop` is clear) for bytes and appends them; false once the
// other side closed.
bool take(int fd, std::string& into, const std::atomic<bool>& stop, int wait_ms = 20) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or a set stop counts as still open, so callers only leave their loops on stop, or
    // when recv reports a close (0) or an error.
    if (stop || ::poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[65536];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, std::size_t(n));
    return true;
}

// Pattern bytes [from, end) in large blocking writes.
void send_pattern(int fd, std::size_t from, std::size_t end, const std::atomic<bool>& stop) {
    // Built once on first use. Each slice starts at from % 251 (at most 250) and is at most 1 MiB
    // long, so it always ends inside the block's 1 MiB + 251 bytes.
    static const std::string block = [] {
        std::string b((1 << 20) + 251, '\0');
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = pattern_byte((long long)i);
        return b;
    }();
    while (from < end && !stop) {
        const std::size_t n = std::min(end - from, std::size_t(1) << 20);
        ssize_t sent = ::send(fd, block.data() + from % 251, n, MSG_NOSIGNAL);
        // A failed or zero send ends the push quietly; the caller only sees it through the
        // connection closing.
        if (sent <= 0) return;
        from += std::size_t(sent);
    }
}

} // namespace

ScriptedPusher::ScriptedPusher(int port, PusherScript script) : script_(std::move(script)) {
    thread_ = std::thread([this, port] { run(port); });
}

ScriptedPusher::~ScriptedPusher() {
    stop_ = true;
    thread_.join();
}

std::string ScriptedPusher::answer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_;
}

void ScriptedPusher::run(int port) {
    int fd = connect_loopback(port);
    if (fd < 0) {
        finished_ = true;
        return;
    }
    std::string got;
    bool open = true, requested = false;
    long long offset = -1;
    while (!stop_ && open) {
        open = take(fd, got, stop_, 10);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer_ = got;
        }
        // The request goes out once, after the program's first bytes have arrived.
        if (!requested && !got.empty()) {
            requested = true;
            send_in_pieces(fd, script_.request, script_.piece, stop_);
        }
        // The offset digits: whatever came after the "1" (the program sends them in one write).
        if (offset >= 0 || got.size() < 2) continue;
        // Example: got "1300" gives digits "300" and offset 300. An answer with a non-digit leaves
        // offset at -1, and the loop keeps reading until the program closes.
        const std::string digits = got.substr(1);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue; // refused
        offset = std::stoll(digits);
        while (script_.hold && !released_ && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::size_t end =
            script_.generated >= 0 ? std::size_t(script_.generated) : script_.data.size();
        // Example: 1000 data bytes, offset 300 and stop_after 200 give end 500, so bytes [300,
        // 500) go out.
        if (script_.stop_after) end = std::min(end, std::size_t(offset) + script_.stop_after);
        if (script_.generated >= 0)
            send_pattern(fd, std::size_t(offset), end, stop_);
        else if (std::size_t(offset) < end)
            send_in_pieces(fd, script_.data.substr(std::size_t(offset), end - std::size_t(offset)),
                           0, stop_);
        // One push per connection: after sending, the loop ends and the socket is closed, which
        // the program sees as the end of the data.
        break;
    }
    ::close(fd);
    finished_ = true;
}

PushTarget::PushTarget(PushTargetScript script) : script_(std::move(script)) {
    listener_ = listen_loopback(4, port_);
    thread_ = std::thread([this] { run(); });
}

PushTarget::~PushTarget() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string PushTarget::request() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
}

std::string PushTarget::data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

void PushTarget::run() {
    int fd = -1;
    // The listener is polled 20 ms at a time, so the destructor's stop_ ends the wait even if
    // nobody connects.
    while (!stop_ && fd < 0) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) {
        finished_ = true;
        return;
    }
    ::send(fd, "1", 1, MSG_NOSIGNAL);
    std::string got;
    bool open = true;
    // take appends whatever one recv returns, so bytes past request_size that arrive in the same
    // read stay in request_, not in data_.
    while (!stop_ && open && got.size() < script_.request_size)
        open = take(fd, got, stop_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = got;
    }
    // The offset is only answered if the program kept the connection open while sending the
    // request.
    if (open) send_in_pieces(fd, script_.offset, script_.piece, stop_);
    std::string data;
    while (!stop_ && open) {
        open = take(fd, data, stop_);
        // data_ is republished after every read, so data() grows while the push goes on.
        std::lock_guard<std::mutex> lock(mutex_);
        data_ = data;
    }
    ::close(fd);
    finished_ = true;
}

} // namespace quavern::test
