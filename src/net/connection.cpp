/*
 * Runs the single network connection as a state machine that connection_step advances, with all of
 * its state in app.nap. A requested connect starts a name lookup (of the SOCKS proxy and of the
 * target when proxied). step_connecting polls that lookup, opens a non-blocking socket, runs the
 * SOCKS stages, and logs in to a server once the socket is writable. A redirector connection reads
 * one "host:port" line, disconnects and requests a connect to that server. close_connection_socket
 * resets the socket, lookups and buffers, disconnect adds the session cleanup, and connection_lost
 * may queue a reconnect.
 */
#include "net/connection.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "core/version.h"
#include "net/dispatch.h"
#include "net/hotlist.h"
#include "net/resolver.h"
#include "net/search.h"
#include "net/sockets.h"
#include "net/socks.h"
#include "net/wire.h"
#include "transfer/source_lookup.h"
#include "transfer/uploads.h"

namespace quavern {

namespace {

// Copies a fixed char array up to its first NUL, or all N bytes when there is none, so an
// unterminated setting still gives a bounded string.
template <std::size_t N> std::string field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

// Any socket value of zero or below counts as no socket. The view's watches are dropped before the
// close. The state is left to the caller, and the emptied buffers and cleared overflow flag let
// the next connect start fresh.
void close_connection_socket(App& app) {
    Nap& nap = app.nap;
    if (nap.socket > 0) {
        app.view->disarm_input(nap.socket);
        app.view->disarm_output(nap.socket);
        close_socket(nap.socket);
    }
    nap.socket = 0;
    nap.resolver.reset(); // a lookup still running is dropped
    nap.target.reset();
    nap.received.clear();
    nap.received_used = 0;
    nap.outgoing.clear();
    nap.outgoing_overflow = false;
}

void step_connecting(App& app);

// Starts looking up the name to connect to; the connect follows in step_connecting once the
// answer is there, so the window never waits on a name server.
void start_connect(App& app) {
    Nap& nap = app.nap;
    const Settings& s = app.settings;
    close_connection_socket(app);
    // socks_done here means no proxy, so the direct path is taken.
    nap.socks_stage = socks_first_stage(int(s.proxy_mode));
    console_printf(app, kind_status, "Connecting to %s %s (%d)\n",
                   nap.kind == kind_redirector ? "redirector" : "server", nap.host.c_str(),
                   nap.port);
    const bool proxied = nap.socks_stage != socks_done;
    if (proxied) {
        const std::string proxy_host = field(s.proxy_host);
        console_printf(app, kind_status, "SOCKS: Connecting to SOCKS server %s (%d)\n",
                       proxy_host.c_str(), int(s.proxy_port));
        // The socket goes to the proxy, so the proxy's name is looked up first; the target lookup
        // is kept for socks_step to pass on.
        nap.resolver = std::make_shared<Resolver>(proxy_host);
        nap.target = std::make_shared<Resolver>(nap.host);
    } else {
        nap.resolver = std::make_shared<Resolver>(nap.host);
    }
    nap.state = nap_connecting;
    // stage_time starts the 15-unit timeout that step_connecting checks.
    nap.stage_time = app.clock->now();
    step_connecting(app); // an address or a bad name is answered at once
}

// The name is resolved: open the socket and start the connect.
void open_connection_socket(App& app) {
    Nap& nap = app.nap;
    const bool proxied = nap.socks_stage != socks_done;
    // When proxied, the connect goes to the proxy's port, and nap.port travels later inside the
    // SOCKS request.
    const int port = proxied ? int(app.settings.proxy_port) : nap.port;
    int error = 0;
    int fd = open_nonblocking_socket_to(nap.resolver->address(), port, &error);
    // A negative fd is a failure code: no socket, non-blocking setup failed, or any other value
    // for a failed connect, which may carry an errno in error.
    if (fd < 0) {
        switch (fd) {
        case open_no_socket:
            console_printf(app, kind_status, "Unable to get a socket !\n");
            break;
        case open_nonblocking_failed:
            console_printf(app, kind_status, "Unable to set non-blocking socket !\n");
            break;
        default:
            if (error)
                console_printf(app, kind_status, "Unable to connect (errno=%d) !\n", error);
            else
                console_printf(app, kind_status, "Unable to connect !\n");
        }
        close_connection_socket(app);
        nap.state = nap_idle;
        return;
    }
    nap.socket = fd;
    // Restarting stage_time makes the connect timeout count from the socket's open, not from the
    // start of the lookup.
    nap.stage_time = app.clock->now();
}

void step_connecting(App& app) {
    Nap& nap = app.nap;
    // With no socket yet, the step is still in the lookup phase, and without a resolver there is
    // nothing to wait for.
    if (nap.socket <= 0) {
        if (!nap.resolver) {
            nap.state = nap_idle;
            return;
        }
        switch (nap.resolver->poll()) {
        case Resolver::waiting:
            return;
        case Resolver::failed:
            console_printf(app, kind_status, "Unable to resolve name \"%s\" !\n",
                           nap.resolver->host().c_str());
            close_connection_socket(app);
            nap.state = nap_idle;
            return;
        case Resolver::resolved:
            open_connection_socket(app);
            // A failed open has already been reported and set the state to idle.
            if (nap.socket <= 0) return;
        }
    }
    // One SOCKS stage per step; the return keeps the writability check below from running until
    // the stages reach socks_done.
    if (nap.socks_stage != socks_done) {
        std::string message;
        if (socks_step(app, nap.socks_stage, nap.stage_time, nap.socket, nap.received, *nap.target,
                       nap.port, message) < 0) {
            console_printf(app, kind_status, "SOCKS: %s\n", message.c_str());
            close_connection_socket(app);
            nap.state = nap_idle;
        }
        return;
    }
    if (socket_writable(nap.socket)) {
        // A refused or failed connect is writable too; say why instead of sending into it.
        if (int error = pending_socket_error(nap.socket)) {
            console_printf(app, kind_status, "%s\n", receive_error_text(error).c_str());
            connection_lost(app);
            return;
        }
        nap.state = nap_connected;
        app.view->arm_input(nap.socket);
        if (nap.kind == kind_server) send_login(app);
        return;
    }
    // Only an open, not-yet-writable direct socket reaches this check; the lookup and SOCKS phases
    // return earlier.
    if (app.clock->now() - nap.stage_time > 15) {
        console_printf(app, kind_status, "Connection timeout !\n");
        close_connection_socket(app);
        nap.state = nap_idle;
    }
}

// Returns 0 while waiting for the line, 1 when the line was handled, -1 when the
// connection ended without one.
int receive_redirector(App& app) {
    Nap& nap = app.nap;
    std::string& buffer = nap.received;
    // The free room in the buffer; min keeps the subtraction from wrapping when the buffer already
    // holds receive_buffer_size bytes or more.
    const std::size_t room = receive_buffer_size - std::min(buffer.size(), receive_buffer_size);
    const int status = read_available(nap.socket, buffer, room);
    // A positive status is an error code that is turned into text. read_closed marks a peer that
    // has closed.
    if (status > 0) {
        console_printf(app, kind_status, "%s\n", receive_error_text(status).c_str());
        return -1;
    }
    if (buffer.empty() && status == read_closed) return -1;
    std::size_t length = redirector_line_length(buffer);
    // A full buffer without a line end, or a redirector that closed after an unfinished
    // line, will never send more: take what is there as the line.
    if (!length && (buffer.size() >= receive_buffer_size || status == read_closed))
        length = buffer.size();
    if (!length) return 0;
    std::string line = buffer.substr(0, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // The redirector's work is done after one line. disconnect sets the state to idle, and
    // nap_connect_requested is set after it so the request survives.
    disconnect(app);
    if (app.debug_trace) console_printf(app, kind_status, "Server: [%s]\n", line.c_str());
    RedirectorAnswer answer = parse_redirector_line(line);
    // With no colon there is no address: the line still counts as handled and the state stays
    // idle.
    if (!answer.has_address) return 1;
    nap.host = answer.host;
    nap.port = answer.port;
    nap.kind = kind_server;
    if (nap.host == "127.0.0.1")
        console_printf(app, kind_status, "Redirector temporary unavailable.\n");
    else
        nap.state = nap_connect_requested;
    return 1;
}

} // namespace

// A '\r' counts only when there is no '\n'. For example, "ab\r\ncd" gives 4 from the '\n', and
// "ab\r" gives 3.
std::size_t redirector_line_length(std::string_view bytes) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) end = bytes.find('\r');
    return end == std::string_view::npos ? 0 : end + 1;
}

// The host is the text before the first colon. The port is read after any spaces, and the loop
// stops once the value passes 65535, so it never overflows. For example, "h: 8888x" gives 8888,
// and "h:70000" stops at 70000 and gives port 0.
RedirectorAnswer parse_redirector_line(std::string_view line) {
    RedirectorAnswer a;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return a;
    a.has_address = true;
    std::string_view host = line.substr(0, colon);
    host = host.substr(0, std::min(host.find('\0'), std::size_t(199)));
    a.host.assign(host);
    std::size_t i = colon + 1;
    while (i < line.size() && line[i] == ' ')
        ++i;
    long port = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && port <= 65535; ++i)
        port = port * 10 + (line[i] - '0');
    a.port = port <= 65535 ? int(port) : 0;
    return a;
}

// Setting 0 and setting 1 both map to code 0; any higher value drops by one, so 5 gives 4.
int link_speed_code(const App& app) {
    return app.settings.link_speed == 0 ? 0 : int(app.settings.link_speed) - 1;
}

// A new account sends only its name as message 7; dispatch_message answers a type-8 reply with
// new_user_login, which sends the full message 6.
void send_login(App& app) {
    const std::string user = field(app.settings.user_name);
    if (app.settings.new_user) {
        send_message(app, 7, "%s", user.c_str());
        return;
    }
    const std::string password = unscramble_text(field(app.settings.password));
    send_message(app, 2, "%s %s %d \"%s v%s\" %d %d", user.c_str(), password.c_str(),
                 login_data_port(app), quavern_client_name, quavern_version, link_speed_code(app),
                 1);
}

// Only records the target; the next connection_step starts the lookup. The host is cut to 199
// characters, like a redirector's answer.
void request_connect(App& app, const std::string& host, int port, int kind) {
    app.nap.host = host.substr(0, 199);
    app.nap.port = port;
    app.nap.kind = kind;
    app.nap.state = nap_connect_requested;
}

// The state becomes idle before show_information_line runs, so the line reads Offline. The
// disconnected hook runs last, after the search, source lookups and browse have been ended.
void disconnect(App& app) {
    Nap& nap = app.nap;
    close_connection_socket(app);
    nap.state = nap_idle;
    nap.socks_stage = socks_done;
    console_printf(app, kind_status, "Disconnected !\n");
    nap.server_users = nap.server_files = nap.server_gigs = 0;
    if (nap.searching) search_abort(app);
    nap.searching = false;
    source_lookups_abort(app);
    if (nap.browsing) {
        nap.browsing = false;
        app.hotlist.browse.clear();
        app.view->set_text("lb_hotlist", "");
        app.view->set_enabled("bt_hotlist_browse", true);
    }
    show_information_line(app);
    if (app.hooks.disconnected) app.hooks.disconnected(app);
}

void connection_lost(App& app) {
    // The state is captured first because disconnect sets it to idle. A reconnect follows only a
    // drop from nap_logged_in.
    const int was = app.nap.state;
    if (app.settings.sounds_enabled) play_sound(app, 5);
    disconnect(app);
    if (app.settings.reconnect && app.nap.kind == kind_server && !app.settings.new_user &&
        was == nap_logged_in)
        app.nap.state = nap_connect_requested;
}

void connection_step(App& app) {
    Nap& nap = app.nap;
    switch (nap.state) {
    case nap_connect_requested:
        start_connect(app);
        break;
    case nap_connecting:
        step_connecting(app);
        break;
    case nap_connected:
    case nap_logged_in:
        // A connected state without a socket does nothing.
        if (nap.socket <= 0) break;
        // A peer that stops taking sent data is treated like a lost connection, so the reconnect
        // rule still applies.
        if (nap.outgoing_overflow) {
            console_printf(app, kind_status,
                           "The server does not take what is sent to it, closing !\n");
            connection_lost(app);
            break;
        }
        flush_outgoing(app);
        if (nap.kind == kind_redirector) {
            if (receive_redirector(app) < 0) connection_lost(app);
        } else {
            int status = receive_server_messages(app);
            // Re-sorting once after the whole batch lets several online changes in one step cost a
            // single rebuild of the tree.
            show_stale_hotlist_order(app);
            if (app.hooks.frames_handled) app.hooks.frames_handled(app);
            // A receive failure is acted on only after the frames read in this step have been
            // shown and the hook has run.
            if (status < 0) connection_lost(app);
        }
        break;
    default:
        break;
    }
}

void register_connection_handlers(App&) {}

} // namespace quavern
