#pragma once
// Small non-blocking TCP helpers over POSIX sockets (IPv4, as the network speaks it).
#include <cstdint>
#include <string>
#include <string_view>

namespace quavern {

enum OpenSocketError {
    open_no_socket = -2,
    open_nonblocking_failed = -3,
    open_connect_failed = -4,
};

// Creates a TCP socket to an address already resolved (network order; names go through the
// resolver, never here), makes it non-blocking and starts the connect. Returns the descriptor
// or an OpenSocketError; `error` receives errno of a failed connect (0 = none).
int open_nonblocking_socket_to(std::uint32_t address, int port, int* error = nullptr);

// Moves up to `limit` bytes waiting on the socket to the end of `buffer`, without waiting.
// Returns read_open while the peer may send more, read_closed once it closed its side, or
// the errno of a failed read (> 0).
inline constexpr int read_open = 0, read_closed = -1;
int read_available(int fd, std::string& buffer, std::size_t limit);

// Sends what the socket takes from the front of `queue` and removes it there, without
// waiting. Returns 0, or the errno of a failed send.
int send_available(int fd, std::string& queue);

// Sends the few bytes of a peer exchange ("1", a request line, a refusal) with one call and
// no check: a fresh socket takes them, and one that does not is met by the caller's time-out.
void send_short(int fd, std::string_view bytes);

bool socket_writable(int fd);     // zero wait; a failed connect also counts as writable
int pending_socket_error(int fd); // SO_ERROR, cleared by reading it
void close_socket(int fd);

} // namespace quavern
