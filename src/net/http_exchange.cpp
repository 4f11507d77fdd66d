#include "net/http_exchange.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/app.h"
#include "net/resolver.h"
#include "net/sockets.h"

namespace quavern {

namespace {

// Each waiting step hands the toolkit its events for this long.
constexpr int wait_step_ms = 20;

// Time-outs count from the last sign of progress; the clock is the App's so tests move it.
class Waiter {
  public:
    Waiter(App& app, int timeout_s)
        : app_(app), limit_ns_(std::int64_t(timeout_s) * 1'000'000'000) {
        restart();
    }
    void restart() { mark_ = app_.clock->now_ns(); }
    // Closing the window ends the wait too; blocking_exchange tells the two apart.
    bool expired() const { return app_.closing || app_.clock->now_ns() - mark_ > limit_ns_; }
    void wait() {
        ++app_.pump.long_waits;
        app_.view->wait_for_events(wait_step_ms);
        --app_.pump.long_waits;
    }

  private:
    App& app_;
    std::int64_t limit_ns_;
    std::int64_t mark_ = 0;
};

// The lookup runs off the window's thread; a lookup that outlasts the time-out fails.
bool look_up(Waiter& waiter, const std::string& host, std::uint32_t& address) {
    Resolver lookup(host);
    while (lookup.poll() == Resolver::waiting) {
        if (waiter.expired()) return false;
        waiter.wait();
    }
    address = lookup.address();
    return lookup.poll() == Resolver::resolved;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

sockaddr_in ipv4(std::uint32_t address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(std::uint16_t(port));
    return sa;
}

// Steps 1 to 6: a connected socket in `fd`, or an error code.
int open_connection(App& app, int& fd, const ExchangeRequest& r, Waiter& waiter) {
    ExchangeMemory& memory = app.servers.exchange;
    if (r.local_host != memory.local_host) {
        close_fd(fd);
        memory.local_host.clear();
        memory.local_address = 0;
        if (!r.local_host.empty()) {
            if (!look_up(waiter, r.local_host, memory.local_address))
                return exchange_local_unresolved;
            memory.local_host = r.local_host;
        }
    }
    if (r.host != memory.remote_host || r.port != memory.remote_port) {
        close_fd(fd);
        memory.remote_host.clear();
        if (!look_up(waiter, r.host, memory.remote_address)) return exchange_remote_unresolved;
        memory.remote_host = r.host;
        memory.remote_port = r.port;
    } else if (fd >= 0) {
        return 0; // the open connection serves again
    }

    waiter.restart(); // the connect has the whole time-out of its own
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return exchange_no_socket;
    if (!memory.local_host.empty()) {
        sockaddr_in local = ipv4(memory.local_address, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return close_fd(fd), exchange_bind_failed;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return close_fd(fd), exchange_nonblocking_failed;
    sockaddr_in remote = ipv4(memory.remote_address, r.port);
    if (r.port < 1 || r.port > 65535 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 &&
         errno != EINPROGRESS))
        return close_fd(fd), exchange_connect_failed;
    while (!socket_writable(fd)) {
        if (waiter.expired()) return close_fd(fd), exchange_timeout;
        waiter.wait();
    }
    // A refused connect also shows as writable; say so now rather than as a failed send.
    if (pending_socket_error(fd) != 0) return close_fd(fd), exchange_connect_failed;
    return 0;
}

int send_request(int& fd, const std::string& request, Waiter& waiter) {
    std::size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            waiter.restart();
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (waiter.expired()) return close_fd(fd), exchange_timeout;
            waiter.wait();
        } else {
            return close_fd(fd), exchange_send_failed;
        }
    }
    return 0;
}

// Reads until the peer closes, the buffer is full or the end marker came; `closed` tells
// the first two apart from the last (a full buffer ends the exchange as a close would).
int receive_answer(int& fd, const ExchangeRequest& r, Waiter& waiter, std::string& answer,
                   bool& closed) {
    std::size_t room = r.buffer_size > 0 ? r.buffer_size - 1 : 0;
    char chunk[16384];
    while (answer.size() < room) {
        std::size_t want = std::min(sizeof chunk, room - answer.size());
        ssize_t n = ::recv(fd, chunk, want, 0);
        if (n > 0) {
            answer.append(chunk, std::size_t(n));
            waiter.restart();
            if (!r.end_marker.empty() && answer.find(r.end_marker) != std::string::npos) return 0;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (waiter.expired()) return close_fd(fd), exchange_timeout;
            waiter.wait();
        } else {
            break; // closed, or reset: what came is the answer
        }
    }
    closed = true;
    close_fd(fd);
    return 0;
}

int exchange(App& app, int& fd, const ExchangeRequest& r, std::string& answer) {
    if (r.flags & exchange_close_first) close_fd(fd);
    Waiter waiter(app, r.timeout_s);
    if (int code = open_connection(app, fd, r, waiter); code < 0) return code;
    if (!r.request.empty())
        if (int code = send_request(fd, r.request, waiter); code < 0) return code;
    bool closed = false;
    if (!(r.flags & exchange_send_only)) {
        answer.clear();
        waiter.restart();
        if (int code = receive_answer(fd, r, waiter, answer, closed); code < 0) return code;
    }
    if (r.flags & exchange_close_after) {
        close_fd(fd);
        return 0;
    }
    return closed ? exchange_closed : 0;
}

} // namespace

int blocking_exchange(App& app, int& fd, const ExchangeRequest& r, std::string& answer) {
    int code = exchange(app, fd, r, answer);
    if (code < 0 && app.closing) {
        close_fd(fd);
        return exchange_cancelled;
    }
    return code;
}

const char* exchange_error_text(int code) {
    switch (code) {
    case exchange_local_unresolved:
        return "Unable to resolve local host !";
    case exchange_remote_unresolved:
        return "Unable to resolve remote host !";
    case exchange_no_socket:
        return "Unable to get a socket !";
    case exchange_bind_failed:
        return "Unable to bind !";
    case exchange_nonblocking_failed:
        return "Unable to ioctl !";
    case exchange_connect_failed:
        return "Unable to connect !";
    case exchange_send_failed:
        return "Unable to send !";
    case exchange_timeout:
        return "Timeout !";
    case exchange_closed:
        return "Unexpected close connection !";
    case exchange_cancelled:
        return "Cancelled !";
    default:
        return "Unknown error !";
    }
}

} // namespace quavern
