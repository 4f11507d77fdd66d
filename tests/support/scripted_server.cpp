/*
 * Hand-driven loopback TCP helpers for tests, with no threads of their own. frame_bytes and
 * parse_frames write and read frames with a 4-byte header, ScriptedServer listens on a port the
 * system chooses, and SocketPeer gives a connected pair with no listener. ScriptedServer's state
 * only moves when poll() is called: poll accepts a new client (resetting received bytes and
 * pending output), flushes queued output, and drains what has arrived until the socket would
 * block. send_raw queues bytes and flushes at once; whatever the socket does not take waits in
 * outbox_ for the next poll(). run_until ties these together by calling a step and a check in
 * turns.
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace quavern::test {

namespace {

void set_nonblocking(int fd) {
    // The listener, the client and both pair ends are made non-blocking, so accept, recv and send
    // in poll and flush return at once instead of stalling the test.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

std::string frame_bytes(int type, const std::string& payload) {
    std::string out;
    // Example: type 2 with payload "ab" gives the bytes 02 00 02 00, then "ab".
    out += char(payload.size() & 0xFF);
    out += char((payload.size() >> 8) & 0xFF);
    out += char(type & 0xFF);
    out += char((type >> 8) & 0xFF);
    return out + payload;
}

ScriptedServer::ScriptedServer(const std::string& address) : address_(address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // On a bad address, or on any failure below, listener_ stays -1 and port_ stays 0, which
    // listening() reports.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof sa;
    // sin_port is still zero from the value-initialisation, so bind takes a port the system
    // chooses and getsockname reads it back into sa.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return;
    }
    set_nonblocking(fd);
    listener_ = fd;
    port_ = ntohs(sa.sin_port);
}

ScriptedServer::~ScriptedServer() {
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
}

bool ScriptedServer::poll() {
    bool happened = false;
    if (listener_ >= 0) {
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
            // A second connection replaces the first: the old socket is closed, and its received
            // bytes and pending output are dropped.
            if (client_ >= 0) ::close(client_);
            client_ = fd;
            set_nonblocking(fd);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ++accepted_;
            peer_closed_ = false;
            received_.clear();
            outbox_.clear();
            happened = true;
        }
    }
    if (client_ < 0) return happened;
    // Pending output goes first, so a reply queued before the client could take it leaves before
    // new bytes are read.
    flush();
    char buffer[65536];
    while (!peer_closed_) {
        ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.append(buffer, std::size_t(n));
            happened = true;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            peer_closed_ = true;
            happened = true;
        } else {
            break;
        }
    }
    return happened;
}

std::vector<Frame> parse_frames(const std::string& bytes) {
    std::vector<Frame> out;
    std::size_t pos = 0;
    while (bytes.size() - pos >= 4) {
        auto byte = [&](std::size_t i) {
            return unsigned(static_cast<unsigned char>(bytes[pos + i]));
        };
        std::size_t length = byte(0) | byte(1) << 8;
        // Example: the bytes 03 00 05 00, "abc" and one more byte give one frame of type 5 with
        // payload "abc"; the last byte waits for the rest of its header.
        if (bytes.size() - pos - 4 < length) break;
        out.push_back({int(byte(2) | byte(3) << 8), bytes.substr(pos + 4, length)});
        pos += 4 + length;
    }
    return out;
}

std::vector<Frame> ScriptedServer::frames() const {
    // Parses all of received_ again on each call, so the result follows clear_received() and new
    // reads.
    return parse_frames(received_);
}

bool ScriptedServer::has_frame(int type) const {
    for (const Frame& f : frames())
        if (f.type == type) return true;
    return false;
}

SocketPeer::SocketPeer() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    program_ = fds[0];
    peer_ = fds[1];
    set_nonblocking(program_);
    set_nonblocking(peer_);
}

SocketPeer::~SocketPeer() {
    // Only the test's end is closed; program_ belongs to whoever it was handed to.
    if (peer_ >= 0) ::close(peer_);
}

const std::string& SocketPeer::received() {
    char buffer[65536];
    while (peer_ >= 0) {
        ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
        // Stops at the first recv that returns 0 or fails, which on this non-blocking end includes
        // having nothing more to read.
        if (n <= 0) break;
        received_.append(buffer, std::size_t(n));
    }
    return received_;
}

void SocketPeer::send_raw(const std::string& bytes) {
    std::size_t done = 0;
    while (peer_ >= 0 && done < bytes.size()) {
        ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // On EAGAIN or EINTR it yields and tries again, so the call returns only after all bytes
        // are sent, the end is closed, or another error occurs.
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR))
            std::this_thread::yield();
        else
            break;
    }
}

void SocketPeer::close_peer() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
}

void ScriptedServer::send_raw(const std::string& bytes) {
    outbox_ += bytes;
    flush();
}

void ScriptedServer::flush() {
    while (client_ >= 0 && !outbox_.empty()) {
        ssize_t n = ::send(client_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL);
        // A send that would block keeps the rest for the next flush; any other failure, or a zero
        // send, drops all queued output.
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            outbox_.clear();
            return;
        }
        outbox_.erase(0, std::size_t(n));
    }
}

void ScriptedServer::close_client() {
    if (client_ < 0) return;
    // What the socket takes now goes out before the close; the rest is discarded.
    flush();
    ::close(client_);
    client_ = -1;
    outbox_.clear();
}

void ScriptedServer::stop_listening() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

bool run_until(const std::function<bool()>& done, const std::function<void()>& step, int rounds) {
    // step runs before every check, so even a single round does one step; the final done() checks
    // again after the last pause.
    for (int i = 0; i < rounds; ++i) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace quavern::test
