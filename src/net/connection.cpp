#include "net/connection.h"

#include "core/app.h"

namespace quavern {

void request_connect(App& app, const std::string& host, int port, int kind) {
    app.nap.host = host.substr(0, 199);
    app.nap.port = port;
    app.nap.kind = kind;
    app.nap.state = nap_connect_requested;
}

void disconnect(App& app) { app.nap.state = nap_idle; }
void connection_step(App&) {}
void register_connection_handlers(App&) {}

}  // namespace quavern
