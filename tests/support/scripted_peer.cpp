/*
 * A peer thread accepts one connection on a loopback listener and plays its scripted role. It
 * sends an ack byte, then collects the request until it looks complete and the client goes quiet.
 * It then answers with a size and the file from the asked offset, or with an error text, an early
 * close or surplus bytes. request_ready_ is set only after request_ is written, so request() is
 * empty until then. ServerEnd reads length/type frames from the server side of a loopback
 * connection, keeping any partial frame for the next call.
 */
#include "support/scripted_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/loopback.h"

namespace quavern::test {

namespace {

// Waits up to ms for the descriptor to become ready for `events`.
bool wait_for(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Waits in 100 ms steps so a stop request ends the loop. Returns false when send fails or stop
// cuts a write short.
bool send_all(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop) {
    while (size > 0 && !stop) {
        if (!wait_for(fd, POLLOUT, 100)) continue;
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return size == 0;
}

// The request is complete once `"file" digits` arrived and the client paused.
bool request_complete(const std::string& r) {
    // Example: `GET nick "a.mp3" 12` is complete. Its last quote is followed by a space and it
    // ends in a digit. quote + 2 < size requires at least one character after that space.
    std::size_t quote = r.rfind('"');
    if (r.size() < 3 || quote == std::string::npos || quote + 2 >= r.size()) return false;
    return r[quote + 1] == ' ' && r.back() >= '0' && r.back() <= '9';
}

} // namespace

ScriptedPeer::ScriptedPeer(PeerScript script) : script_(std::move(script)) {
    listener_ = listen_loopback(4, port_);
    if (listener_ < 0) throw std::runtime_error("scripted peer cannot listen");
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string ScriptedPeer::request() const {
    return request_ready_ ? request_ : std::string();
}

void ScriptedPeer::serve() {
    int fd = -1;
    // Polls in 50 ms steps so the destructor's stop_ ends the wait even when nobody connects.
    while (!stop_ && fd < 0)
        if (wait_for(listener_, POLLIN, 50))
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto finish = [&] {
        ::close(fd);
        finished_ = true;
    };
    // Holds the connection open without reading or writing until stopped.
    if (script_.role == PeerScript::silent) {
        while (!stop_)
            wait_for(fd, POLLIN, 50);
        return finish();
    }
    const char* ack = script_.role == PeerScript::no_ack ? "0" : "1";
    if (!send_all(fd, ack, 1, stop_)) return finish();

    std::string got;
    char chunk[4096];
    while (!stop_) {
        // Once the request looks complete, another 100 ms of quiet is needed before it ends. A
        // request arriving in pieces, e.g. offset "1" then "23", is therefore not cut short.
        if (!wait_for(fd, POLLIN, request_complete(got) ? 100 : 50)) {
            if (request_complete(got)) break;
            continue;
        }
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // A client that closes early leaves request_ready_ false.
        if (n <= 0) return finish();
        got.append(chunk, std::size_t(n));
    }
    request_ = got;
    request_ready_ = true;

    // The offset is the text after the last space; atoll gives 0 for non-digits.
    long long offset = std::atoll(got.substr(got.rfind(' ') + 1).c_str());
    if (script_.expect_offset >= 0 && offset != script_.expect_offset) {
        offset_refused_ = true;
        return finish();
    }
    if (script_.role == PeerScript::not_found) {
        send_all(fd, script_.text.data(), script_.text.size(), stop_);
        return finish();
    }
    long long size = script_.generated >= 0 ? script_.generated : (long long)script_.data.size();
    std::string announce = script_.announce.empty() ? std::to_string(size) : script_.announce;

    long long end = size;
    // Example: size 1000, offset 200, stop_after 100 gives end 300; the end is capped at the size.
    if (script_.role == PeerScript::closes_early)
        end = std::min<long long>(size, offset + (long long)script_.stop_after);
    if (script_.generated >= 0) {
        if (!send_all(fd, announce.data(), announce.size(), stop_)) return finish();
        // One pattern period longer than a block, so any offset is a plain slice of it.
        std::vector<char> pattern((1 << 16) + 251);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = pattern_byte((long long)i);
        for (long long at = offset; at < end && !stop_;) {
            std::size_t n = std::size_t(std::min<long long>(1 << 16, end - at));
            // pattern_byte(i) is i % 251, so the slice starting at at % 251 matches the file from
            // offset at. Example: at 70000 starts at index 222. Since at most 65536 bytes are
            // sent, the slice never passes the 65787-byte pattern.
            if (!send_all(fd, pattern.data() + at % 251, n, stop_)) return finish();
            at += (long long)n;
        }
    } else {
        // The size and the first data bytes in one write, as a real peer's may arrive.
        std::string body =
            announce + script_.data.substr(std::size_t(std::min<long long>(offset, size)),
                                           std::size_t(end - std::min(offset, end)));
        if (script_.role == PeerScript::too_much) body += std::string(script_.extra, 'X');
        send_all(fd, body.data(), body.size(), stop_);
    }
    finish();
}

// A loopback TCP connection, as the program has with a real server (a socket pair would hold
// far fewer small frames before the program's writes block).
ServerEnd::ServerEnd() {
    // One connection is enough, so the listener is closed right after the accept.
    int port = 0;
    int listener = listen_loopback(1, port);
    if (listener < 0) throw std::runtime_error("server end cannot listen");
    client_ = connect_loopback(port);
    if (client_ < 0) throw std::runtime_error("server end cannot connect");
    // Non-blocking, so frames() can drain until recv fails instead of waiting.
    server_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ::close(listener);
    if (server_ < 0) throw std::runtime_error("server end cannot accept");
}

ServerEnd::~ServerEnd() {
    ::close(client_);
    ::close(server_);
}

// Loops over partial sends. When the socket is full (EAGAIN), or send returns 0, it waits up to 1
// s for room; other errors throw.
void ServerEnd::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(server_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
        } else {
            pollfd p{server_, POLLOUT, 0};
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw std::runtime_error("server end cannot send");
            ::poll(&p, 1, 1000);
        }
    }
}

std::vector<std::string> payloads(const std::vector<ServerFrame>& frames, int type) {
    std::vector<std::string> out;
    for (const auto& f : frames)
        if (f.type == type) out.push_back(f.payload);
    return out;
}

// Each frame is a 2-byte little-endian payload length, a 2-byte little-endian type, then the
// payload. Example: bytes 03 00 C8 00 "abc" give type 200 with payload "abc".
std::vector<ServerFrame> ServerEnd::frames() {
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(server_, chunk, sizeof chunk, 0)) > 0)
        pending_.append(chunk, std::size_t(n));
    std::vector<ServerFrame> out;
    while (pending_.size() >= 4) {
        std::size_t length =
            std::size_t((unsigned char)pending_[0]) | std::size_t((unsigned char)pending_[1]) << 8;
        // An incomplete frame stays in pending_ and is completed by a later call.
        if (pending_.size() < length + 4) break;
        int type = int((unsigned char)pending_[2]) | int((unsigned char)pending_[3]) << 8;
        out.push_back({type, pending_.substr(4, length)});
        pending_.erase(0, length + 4);
    }
    return out;
}

} // namespace quavern::test
