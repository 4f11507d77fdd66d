#pragma once
// A short request-and-answer exchange over TCP for the directory download and the update
// check. The caller waits for the result, but the window does not: every waiting step hands
// the toolkit its events (the pump keeps serving the connection and the transfers), and the
// name lookup runs off the GUI thread.
#include <cstddef>
#include <string>

namespace quavern {

struct App;

enum ExchangeFlags {
    exchange_close_first = 1, // close the caller's open socket before anything else
    exchange_close_after = 2, // close the socket once the answer is in
    exchange_send_only = 4,   // send the request, receive nothing
};

enum ExchangeError {
    exchange_local_unresolved = -1,
    exchange_remote_unresolved = -2,
    exchange_no_socket = -3,
    exchange_bind_failed = -4,
    exchange_nonblocking_failed = -5,
    exchange_connect_failed = -6,
    exchange_send_failed = -7,
    exchange_timeout = -8,
    exchange_closed = -9,
    exchange_cancelled = -10, // the window closed while it waited
};

struct ExchangeRequest {
    int timeout_s = 20;
    int flags = exchange_close_first | exchange_close_after;
    std::string local_host; // empty = any
    std::string host;
    int port = 80;
    std::string request;         // sent when not empty
    std::size_t buffer_size = 0; // the answer keeps at most buffer_size - 1 bytes
    std::string end_marker;      // stop receiving once it occurs; empty = until closed
};

// Returns 0 or an ExchangeError. `socket` is the caller's descriptor variable (-1 = none):
// without exchange_close_after a connection to the same host and port stays open in it and
// is used again by the next call.
int blocking_exchange(App& app, int& socket, const ExchangeRequest& request, std::string& answer);

// The message text for a code of blocking_exchange.
const char* exchange_error_text(int code);

} // namespace quavern
