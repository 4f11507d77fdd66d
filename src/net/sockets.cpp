/*
 * Wraps POSIX IPv4 TCP calls so the network code never blocks. A connect is only started here, and
 * its outcome is found later through socket_writable and pending_socket_error. Reads and sends
 * move only what the kernel has ready at that moment. Opening failures come back as negative
 * codes, and read and send failures as positive errno values.
 */
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quavern {

int open_nonblocking_socket_to(std::uint32_t address, int port, int* error) {
    if (error) *error = 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return open_no_socket;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return open_nonblocking_failed;
    }
    // The port is checked only after the socket exists, so the descriptor is closed on this path
    // as well.
    if (port < 1 || port > 65535) {
        ::close(fd);
        return open_connect_failed;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(std::uint16_t(port));
    // EINPROGRESS is the normal answer for a non-blocking connect; the result arrives later and is
    // read through socket_writable and pending_socket_error.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        if (error) *error = errno;
        ::close(fd);
        return open_connect_failed;
    }
    return fd;
}

bool socket_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
}

int pending_socket_error(int fd) {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

int read_available(int fd, std::string& buffer, std::size_t limit) {
    std::size_t taken = 0;
    while (taken < limit) {
        const std::size_t at = buffer.size();
        // Reads in chunks of at most 64 KiB; limit counts only the bytes taken in this call, not
        // what buffer already held.
        const std::size_t room = std::min<std::size_t>(limit - taken, 65536);
        buffer.resize(at + room);
        ssize_t n = ::recv(fd, buffer.data() + at, room, 0);
        // Shrinks back to the bytes actually received, so a failed or empty recv leaves buffer as
        // it was before the call.
        buffer.resize(at + std::size_t(n > 0 ? n : 0));
        if (n > 0) {
            taken += std::size_t(n);
            continue;
        }
        if (n == 0) return read_closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return read_open;
        return errno;
    }
    return read_open;
}

int send_available(int fd, std::string& queue) {
    std::size_t sent = 0;
    int result = 0;
    while (sent < queue.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // signal.
        ssize_t n = ::send(fd, queue.data() + sent, queue.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) result = errno;
            break;
        }
    }
    queue.erase(0, sent);
    return result;
}

void send_short(int fd, std::string_view bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void close_socket(int fd) {
    if (fd > 0) ::close(fd);
}

} // namespace quavern
