#pragma once
// The one connection to the network: redirector, index server, SOCKS, login.
#include <string>

namespace quavern {

struct App;

void request_connect(App& app, const std::string& host, int port, int kind);
void disconnect(App& app);
void connection_step(App& app);  // one pump step of the state machine, receiving included
void register_connection_handlers(App& app);

}  // namespace quavern
