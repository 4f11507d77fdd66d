#pragma once
// SOCKS 4 and 5 negotiation on a non-blocking socket, shared by the server connection and
// the peer downloads. The target host is always resolved by the caller, never by the proxy.
#include <ctime>
#include <string>
#include <string_view>

namespace quavern {

struct App;
class Resolver;

// Stages: 1..3 SOCKS 5, 4..5 SOCKS 4, 0 none or done.
enum SocksStage {
    socks_done = 0,
    socks5_greeting = 1,
    socks5_method = 2,
    socks5_reply = 3,
    socks4_request = 4,
    socks4_reply = 5
};

// Stage that starts a negotiation for a proxy mode of the settings (2 SOCKS 5, 1 SOCKS 4).
int socks_first_stage(int proxy_mode);

// One non-blocking step towards the target's address and port. What the proxy sends is
// taken into `received`; its replies are cut from there and whatever follows them stays for
// the caller. A target still being looked up holds the step that needs it. Returns 0 to go
// on (done once stage is 0), -1 on failure, -2 on time-out; message then holds the text to
// show after "SOCKS: ".
int socks_step(App& app, int& stage, std::time_t& stage_time, int socket, std::string& received,
               const Resolver& target, int port, std::string& message);

// Pure readers of proxy replies. `needed` is how many bytes the whole reply takes (0 until
// that is known); a reply is only consumed once all of it is there.
struct SocksReply {
    enum Status { incomplete, success, failure } status = incomplete;
    std::size_t needed = 0;
    std::string message;
};
SocksReply parse_socks5_method(std::string_view bytes);
SocksReply parse_socks5_reply(std::string_view bytes);
SocksReply parse_socks4_reply(std::string_view bytes);

// Request bytes, for tests: address and port in host order.
std::string socks5_request_bytes(unsigned long address, int port);
std::string socks4_request_bytes(unsigned long address, int port, const std::string& user);

} // namespace quavern
