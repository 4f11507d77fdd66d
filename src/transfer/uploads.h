#pragma once
// Uploads: other users download our shared files through our data port.
#include <string>

#include "transfer/upload_request.h"

namespace quavern {

struct App;
struct MessageTokens;

// How long a 608 lets its user connect, the waits on the data port, and its crowd limit.
inline constexpr long grant_seconds = 300;
inline constexpr long request_seconds = 30;
inline constexpr long upload_stall_seconds = 180;
inline constexpr std::size_t most_waiting_peers = 20;
// Digits that may still grow are taken once the peer has been quiet this long.
inline constexpr long long digits_settle_ns = 300'000'000;

// Listens as the settings say (sharing on and a data port), or stops listening; a failure
// is one console line and the port announced becomes 0. Logged in, a port that changed is
// sent with 703. Saving the Preferences calls it; the pump does when the settings changed.
void apply_data_port(App& app);
int login_data_port(App& app);  // the port the login announces (listening first if due)
void close_data_port(App& app); // the listener and every waiting peer
void data_port_step(App& app);  // pump: accept, read requests, answer them

void upload_requested(App& app, const MessageTokens& t); // 607: 608 or 619

// A parsed request on a waiting connection: serves it as an upload row (true, the row owns
// the socket) or answers "INVALID REQUEST" / "FILE NOT SHARED" (false; the caller closes).
bool serve_upload_request(App& app, int socket, const UploadRequest& request);

// The row of an upload of `name` to `nick` (its 608 grant taken; a push without one needs a
// free slot): the file opened as indexed, the row added, Uploading or, pushed, Connecting.
// -1 with the text to refuse with otherwise.
int add_upload_row(App& app, const std::string& nick, const std::string& name, bool pushed,
                   const char*& refusal);
// The offset is known: 220, the console line, and the bytes from there go out.
void begin_upload(App& app, int slot, long long offset);

void refill_upload_allowance(App& app); // the rate limit's bucket, once per pump run
void step_upload(App& app, int slot);   // pump: send what the socket and the rate limit take
void show_upload_count(App& app);       // "Outbound Transfers: %d" when the count changed

// A file that changed or went since it was indexed: no longer offered (102 when online).
void drop_shared_file(App& app, const std::string& name);

} // namespace quavern
