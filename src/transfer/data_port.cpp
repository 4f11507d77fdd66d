// The data port: a listening socket run by the pump, and the peers that connected to it
// until their request is complete.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/app.h"
#include "core/console.h"
#include "net/sockets.h"
#include "net/wire.h"
#include "transfer/pushes.h"
#include "transfer/uploads.h"

namespace quavern {

namespace {

// At most this many connections are accepted per pump step; the rest wait in the listen backlog
// for the next step.
constexpr int accepts_per_run = 64;

// Opens a non-blocking IPv4 listener on every local address. On failure it returns -1 with errno
// in error, closing the socket if one was made.
int open_listener(int port, int& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // SO_REUSEADDR lets the port be bound again while connections of a previous listener on it
    // linger in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(std::uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives 0 (no listener) when sharing is off or the configured port is outside 1..65535; for
// example, data_port 70000 gives 0.
int wanted_port(const App& app) {
    const Settings& s = app.settings;
    return s.share_enabled && s.data_port > 0 && s.data_port <= 65535 ? int(s.data_port) : 0;
}

void announce_port(App& app) {
    DataPortState& d = app.data_port;
    // -1: no login of ours told the server a port, so there is nothing to correct.
    if (!online(app.nap) || d.announced < 0 || d.announced == d.port) return;
    // Message 703 tells the server the current port whenever it differs from what the login or the
    // last 703 announced; announced then follows, so each change goes out once.
    send_message(app, 703, "%d", d.port);
    d.announced = d.port;
}

// Disarms before closing so the notifier never holds a closed descriptor; erasing shifts every
// later entry down one index.
void drop_waiting(App& app, std::size_t i) {
    auto& waiting = app.data_port.waiting;
    app.view->disarm_input(waiting[i].socket);
    close_socket(waiting[i].socket);
    waiting.erase(waiting.begin() + std::ptrdiff_t(i));
}

void accept_peers(App& app) {
    DataPortState& d = app.data_port;
    // The loop stops at the first accept error other than EINTR, such as no pending connection,
    // and the rest wait for the next notification.
    for (int n = 0; d.listener > 0 && n < accepts_per_run; ++n) {
        int fd = ::accept4(d.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A crowd of silent connections must not take every descriptor.
        if (d.waiting.size() >= most_waiting_peers) {
            ::close(fd);
            continue;
        }
        // Each accepted peer gets the single byte "1" before it sends its request.
        send_short(fd, "1");
        // Records the accept time in seconds for the request deadline and the last-byte time in ns
        // for the digit-settle wait; the received buffer starts empty.
        d.waiting.push_back({fd, app.clock->now(), app.clock->now_ns(), {}});
        app.view->arm_input(fd);
    }
}

// The offset's digits are over when no further digit could keep it within the file, or
// when its value cannot change the answer.
bool offset_settled(const App& app, const UploadRequest& r) {
    // For a 12345-byte file, offset 2000 is settled because 2000 > 1234 and another digit would
    // give at least 20000; offset 0 and an unknown file are settled too.
    const SharedFile* f = find_shared(app.share, r.name);
    return !f || r.offset == 0 || r.offset > f->size / 10;
}

// The connection leaves the waiting list: to a row, or refused and closed.
int take_waiting(App& app, std::size_t i) {
    // The descriptor stays open and passes to the caller, no longer listed or armed.
    const int fd = app.data_port.waiting[i].socket;
    app.view->disarm_input(fd);
    app.data_port.waiting.erase(app.data_port.waiting.begin() + std::ptrdiff_t(i));
    return fd;
}

void refuse_and_close(int fd) {
    send_short(fd, "INVALID REQUEST");
    close_socket(fd);
}

// i advances only when the entry stays; every removal leaves i on the next entry, which now has
// the same index.
void answer_waiting(App& app, std::size_t& i) {
    WaitingPeer& w = app.data_port.waiting[i];
    const std::size_t before = w.received.size();
    // Reads at most one byte past the longest valid request, so an overlong request shows as such
    // without the buffer growing further; with 10 bytes held and a limit of 200, room is 191.
    const std::size_t room = longest_upload_request + 1 - std::min(before, longest_upload_request);
    const int status = read_available(w.socket, w.received, room);
    const std::int64_t now_ns = app.clock->now_ns();
    // Only a read that added bytes moves the settle clock.
    if (w.received.size() != before) w.last_byte_ns = now_ns;
    // A push answer that is neither refused nor taken keeps waiting and falls through to the
    // deadline checks below.
    if (!w.received.empty() && w.received[0] == 'S') {
        // A SEND: a peer that cannot take connections brings a file we asked it for.
        const PushAnswer a = answer_push(app, w.received);
        if (a.kind == PushAnswer::refuse) {
            refuse_and_close(take_waiting(app, i));
            return;
        }
        if (a.kind == PushAnswer::take) {
            start_pushed_download(app, a.slot, take_waiting(app, i));
            return;
        }
    } else {
        UploadRequest r = parse_upload_request(w.received);
        // An invalid request is acted on at once, while a complete one waits only while more
        // digits of its offset could still arrive.
        bool take = r.status == UploadRequest::invalid;
        if (r.status == UploadRequest::complete)
            take = status != read_open || offset_settled(app, r) ||
                   now_ns - w.last_byte_ns >= digits_settle_ns;
        if (take) {
            const int fd = take_waiting(app, i);
            if (r.status == UploadRequest::invalid)
                refuse_and_close(fd);
            else if (!serve_upload_request(app, fd, r))
                close_socket(fd);
            return;
        }
    }
    // A closed or failed read, or a request older than request_seconds, drops the peer; the
    // deadline counts from the accept, not from the last byte.
    if (status != read_open || app.clock->now() - w.accepted > request_seconds) {
        drop_waiting(app, i);
        return;
    }
    ++i;
}

} // namespace

// Reopens the listener when the wanted port changed, or when one is wanted but none is open, after
// disarming and closing the old listener. When the bind fails, port stays 0 and applied still
// takes the wanted value, so announce_port tells the server 0.
void apply_data_port(App& app) {
    DataPortState& d = app.data_port;
    const int want = wanted_port(app);
    if (want != d.applied || (want != 0 && d.listener <= 0)) {
        d.applied = want;
        if (d.listener > 0) {
            app.view->disarm_input(d.listener);
            close_socket(d.listener);
        }
        d.listener = 0;
        d.port = 0;
        if (want != 0) {
            int error = 0;
            int fd = open_listener(want, error);
            if (fd < 0) {
                console_printf(app, kind_status,
                               "Unable to listen on data port %d (%s): other users cannot "
                               "download from you !\n",
                               want, std::strerror(error));
            } else {
                d.listener = fd;
                d.port = want;
                app.view->arm_input(fd);
            }
        }
    }
    announce_port(app);
}

// Reopens the listener if the settings changed, then records the port the login will announce, so
// announce_port sends 703 only for later changes.
int login_data_port(App& app) {
    if (wanted_port(app) != app.data_port.applied) apply_data_port(app);
    app.data_port.announced = app.data_port.port;
    return app.data_port.port;
}

void close_data_port(App& app) {
    DataPortState& d = app.data_port;
    // Drops entries from the end so no entry shifts.
    while (!d.waiting.empty())
        drop_waiting(app, d.waiting.size() - 1);
    if (d.listener > 0) {
        app.view->disarm_input(d.listener);
        close_socket(d.listener);
    }
    d.listener = 0;
    d.port = 0;
    // -1 matches no wanted port (0 included), so the next step or login opens the listener again
    // as configured.
    d.applied = -1;
}

void data_port_step(App& app) {
    DataPortState& d = app.data_port;
    if (wanted_port(app) != d.applied) apply_data_port(app);
    announce_port(app);
    const std::time_t now = app.clock->now();
    // Upload grants older than grant_seconds are dropped, while one exactly grant_seconds old
    // stays.
    std::erase_if(d.grants, [&](const UploadGrant& g) { return now - g.when > grant_seconds; });
    accept_peers(app);
    // answer_waiting moves i itself, including when it removes the entry.
    for (std::size_t i = 0; i < d.waiting.size();)
        answer_waiting(app, i);
}

} // namespace quavern
