#pragma once
// Plain TCP on 127.0.0.1 for the scripted far ends: one place for the socket set-up they all
// need, so each fixture says only what its peer does.
#include <atomic>
#include <cstddef>
#include <string>

namespace quavern::test {

// A blocking connection to `port` (a small receive buffer when `receive_buffer` > 0, set
// before the connect so the window is small from the start); -1 when it cannot connect.
int connect_loopback(int port, int receive_buffer = 0);

// A listening socket on a port the system picks, written to `port`; -1 when it cannot listen.
int listen_loopback(int backlog, int& port);

// Sends `bytes` in pieces of `piece` bytes 2 ms apart (all at once when 0), until `stop`.
void send_in_pieces(int fd, const std::string& bytes, std::size_t piece,
                    const std::atomic<bool>& stop);

} // namespace quavern::test
