#pragma once
// The one connection to the network: redirector, index server, SOCKS, login.
#include <string>
#include <string_view>

namespace quavern {

struct App;

void request_connect(App& app, const std::string& host, int port, int kind);
void disconnect(App& app);
void connection_step(App& app); // one pump step of the state machine, receiving included
void register_connection_handlers(App& app);

// The peer closed or the receive failed: sound 5, disconnect, and the reconnect rule.
void connection_lost(App& app);

// Sends message 7 (new account) or 2 (login) for the settings' account.
void send_login(App& app);
int link_speed_code(const App& app);

// A redirector's answer line, with trailing line ends already removed.
struct RedirectorAnswer {
    bool has_address = false;
    std::string host; // at most 199 characters
    int port = 0;
};
RedirectorAnswer parse_redirector_line(std::string_view line);

// The length of the first line in bytes (line end included), 0 while none is complete.
std::size_t redirector_line_length(std::string_view bytes);

} // namespace quavern
