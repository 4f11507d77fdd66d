#pragma once
// Non-blocking TCP sockets towards peers and proxies.
#include <string>

namespace quavern {

enum PeerOpenFailure {
    open_unresolved = -1,
    open_no_socket = -2,
    open_no_nonblocking = -3,
    open_connect_errno = -4,
};

// Resolves host (name or dotted address), creates a socket, makes it non-blocking and starts
// the connect. Returns the descriptor or a failure code; error_number holds errno for
// open_connect_errno.
int open_peer_socket(const std::string& host, int port, int& error_number);

// Writable now (zero wait)?
bool socket_writable(int socket);

// "a.b.c.d" of an address kept in network order.
std::string dotted_address(unsigned long address);

} // namespace quavern
