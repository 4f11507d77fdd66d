#pragma once
// The data port: where other users connect to download our shared files.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace quavern {

// A 608 we sent: `nick` may now ask for `name` on the data port, for a while.
struct UploadGrant {
    std::string nick, name;
    std::time_t when = 0;
};

// A peer connected to the data port that has not finished its request yet.
struct WaitingPeer {
    int socket = 0;
    std::time_t accepted = 0;
    std::int64_t last_byte_ns = 0; // when the request last grew
    std::string received;
};

struct DataPortState {
    int listener = 0;   // 0 = not listening
    int port = 0;       // the port listened on; 0 = none (what the login announces)
    int applied = -1;   // the setting the listener was last made for (-1 = never)
    int announced = -1; // the port the server knows, while logged in
    std::vector<UploadGrant> grants;
    std::vector<WaitingPeer> waiting;
    std::int64_t rate_mark_ns = 0; // the rate limit's bucket: last refill, bytes allowed
    long long rate_allowance = 0;
    int shown_count = 0; // last value shown in "Outbound Transfers: %d"
};

} // namespace quavern
