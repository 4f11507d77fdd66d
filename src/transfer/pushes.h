#pragma once
// Pushed transfers: the side that cannot take connections is the one that connects. We
// download from a firewalled user by waiting for its SEND on our data port; we upload while
// firewalled by connecting out on a 501 and sending SEND ourselves.
#include <cstdint>
#include <string_view>

namespace quavern {

struct App;
struct MessageTokens;
struct TransferRecord;

// How long a row waits for the peer to connect before it asks the server again.
inline constexpr long push_wait_seconds = 60;

// 204 with port 0: 500 and a wait for the peer, or "Both firewalled" when our port is 0 too.
void download_needs_push(App& app, TransferRecord& t);
void step_waiting_push(App& app, int slot); // pump: the wait's time-out

// A waiting connection on the data port whose request began with "SEND".
struct PushAnswer {
    enum Kind { wait, refuse, take } kind = wait;
    int slot = -1; // take: the row the bytes are for
};
PushAnswer answer_push(const App& app, std::string_view received);
// The row takes the connection: our offset digits go out, then the data comes in.
void start_pushed_download(App& app, int slot, int socket);

void push_requested(App& app, const MessageTokens& t); // 501: connect out and push
void step_push_upload(App& app, int slot);             // pump: connect, "1", SEND, offset

// From the download state machine, shared with pushed uploads.
void peer_connect_step(App& app, int slot);   // Connecting (1 and 2), proxy included
void begin_download_data(App& app, int slot); // the size is known: open the file, go
// Where a download asks from: before the resume point by the overlap it checks.
long long download_request_offset(const TransferRecord& t);
// Downloading

} // namespace quavern
