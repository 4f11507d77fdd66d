#include "net/wire.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "core/app.h"
#include "core/console.h"
#include "net/dispatch.h"
#include "net/sockets.h"

namespace quavern {

MessageTokens tokenize(const std::string& payload) {
    MessageTokens t;
    t.payload = payload;
    const std::size_t n = payload.size();
    std::size_t pos = 0;
    int i = 0;
    while (i < 21) {
        if (pos < n && payload[pos] == '"') {
            t.rest[i] = payload.substr(pos);
            std::size_t close = payload.find('"', pos + 1);
            if (close == std::string::npos) {
                t.token[i] = payload.substr(pos + 1);
                break;
            }
            t.token[i++] = payload.substr(pos + 1, close - pos - 1);
            pos = close + 1;
            continue;
        }
        while (pos < n && payload[pos] == ' ')
            ++pos;
        if (pos < n && payload[pos] == '"') continue;
        std::size_t space = payload.find(' ', pos);
        t.rest[i] = payload.substr(pos);
        if (space == std::string::npos) {
            t.token[i] = payload.substr(pos);
            break;
        }
        t.token[i++] = payload.substr(pos, space - pos);
        pos = space + 1;
    }
    t.rest[0] = payload;
    return t;
}

std::string build_frame(int type, const std::string& payload) {
    std::string body = payload.substr(0, 5000);
    std::string frame;
    frame += char(body.size() & 0xFF);
    frame += char((body.size() >> 8) & 0xFF);
    frame += char(type & 0xFF);
    frame += char((type >> 8) & 0xFF);
    return frame + body;
}

std::string trace_payload(int type, const std::string& payload) {
    const std::string mask = "********";
    if (type == 701) return payload.empty() ? payload : mask;
    if (type != 2 && type != 6) return payload;
    // "user password ...": user names hold no spaces, so the password is the second word.
    std::size_t start = payload.find(' ');
    if (start == std::string::npos) return payload;
    std::size_t end = payload.find(' ', start + 1);
    return payload.substr(0, start + 1) + mask +
           (end == std::string::npos ? std::string() : payload.substr(end));
}

void send_message(App& app, int type, const char* format, ...) {
    char buffer[5001];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string payload(buffer, length < 0 ? 0 : std::min<std::size_t>(std::size_t(length), 5000));
    if (app.debug_trace)
        console_printf(app, kind_status, "-> CMD [%d/%X] [%d] [%s]\n", type, type,
                       int(payload.size()), trace_payload(type, payload).c_str());
    Nap& nap = app.nap;
    if (nap.socket <= 0 || nap.outgoing_overflow) return;
    std::string frame = build_frame(type, payload);
    // A server that stopped reading: ending the connection is left to the pump, so callers
    // in the middle of a loop of sends never see it vanish under them.
    if (nap.outgoing.size() + frame.size() > outgoing_limit) {
        nap.outgoing_overflow = true;
        nap.outgoing.clear();
        return;
    }
    nap.outgoing += frame;
    flush_outgoing(app);
}

void flush_outgoing(App& app) {
    Nap& nap = app.nap;
    // Frames wait until the connect (and any proxy talk) is over.
    if (nap.socket <= 0 || nap.state == nap_connecting) return;
    if (!nap.outgoing.empty()) send_available(nap.socket, nap.outgoing); // failures show on receive
    if (nap.outgoing.empty())
        app.view->disarm_output(nap.socket);
    else
        app.view->arm_output(nap.socket);
}

ParsedFrame parse_frame(std::string_view bytes) {
    ParsedFrame f;
    if (bytes.size() < 4) return f;
    auto byte = [&](std::size_t i) { return int(static_cast<unsigned char>(bytes[i])); };
    f.length = byte(0) | byte(1) << 8;
    f.type = byte(2) | byte(3) << 8;
    if (bytes.size() - 4 < std::size_t(f.length)) return f;
    f.payload.assign(bytes.substr(4, std::size_t(f.length)));
    f.size = 4 + std::size_t(f.length);
    f.complete = true;
    return f;
}

std::string receive_error_text(int error) {
    if (error == ECONNRESET) return "Connection reset by peer !";
    if (error == ECONNREFUSED) return "Connection refused !";
    return "recv() error (errno=" + std::to_string(error) + ") !";
}

namespace {

bool whole_frame_waits(std::string_view bytes) {
    return bytes.size() >= 4 &&
           bytes.size() - 4 >= std::size_t(static_cast<unsigned char>(bytes[0]) |
                                           static_cast<unsigned char>(bytes[1]) << 8);
}

} // namespace

int receive_server_messages(App& app) {
    Nap& nap = app.nap;
    const int fd = nap.socket;
    nap.received.erase(0, nap.received_used);
    nap.received_used = 0;
    const int status = read_available(fd, nap.received, receive_read_limit);
    if (status > 0) {
        console_printf(app, kind_status, "%s\n", receive_error_text(status).c_str());
        return -1;
    }
    auto gone = [&] { return nap.socket != fd || nap.state < nap_connected; };
    long long slice_mark = app.clock->now_ns(); // the event loop ran just before this run
    // The buffer and its mark are read afresh for every frame: a run nested in a handler
    // (a dialog's loop) may have taken frames meanwhile.
    for (;;) {
        ParsedFrame frame = parse_frame(std::string_view(nap.received).substr(nap.received_used));
        if (!frame.complete) break;
        nap.received_used += frame.size;
        dispatch_message(app, frame.length, frame.type, frame.payload);
        if (gone()) return 0;
        if (!whole_frame_waits(std::string_view(nap.received).substr(nap.received_used))) break;
        if (process_events_when_due(app, slice_mark) && gone()) return 0;
    }
    app.view->arm_input(fd);
    // A close after part of a frame: the rest will never come.
    return status == read_closed ? -1 : 0;
}

} // namespace quavern
