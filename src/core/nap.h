#pragma once
// The connection record: one per program, read by most modules.
#include <ctime>
#include <memory>
#include <string>

namespace quavern {

class Resolver;

enum NapState {
    nap_idle = 0,
    nap_connect_requested = 1,
    nap_connecting = 2,
    nap_connected = 3,
    nap_logged_in = 4
};
enum NapKind { kind_redirector = 1, kind_server = 2 };

struct Nap {
    int state = nap_idle;
    int socks_stage = 0;
    std::time_t stage_time = 0;
    int kind = kind_server;
    std::string host; // at most 199 characters
    int port = 0;
    int socket = 0; // 0 = none
    int server_users = 0, server_files = 0, server_gigs = 0;
    bool searching = false;
    bool browsing = false;
    std::string received;               // taken out of the socket, not yet a whole frame or line
    std::size_t received_used = 0;      // front bytes of received already handled
    std::string outgoing;               // frames the socket has not taken yet
    bool outgoing_overflow = false;     // the server stopped reading: end the connection
    std::shared_ptr<Resolver> resolver; // the name connected to (server or proxy)
    std::shared_ptr<Resolver> target;   // the server's name, when reached through SOCKS
};

// Logged in to an index server: the condition most actions test before they send.
inline bool online(const Nap& nap) {
    return nap.state == nap_logged_in && nap.kind == kind_server;
}

} // namespace quavern
