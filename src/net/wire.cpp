#include "net/wire.h"

#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>

#include "core/app.h"
#include "core/console.h"

namespace quavern {

MessageTokens tokenize(const std::string& payload) {
    MessageTokens t;
    t.payload = payload;
    t.rest[0] = payload;
    std::size_t pos = 0, n = payload.size();
    for (int i = 0; i < 21; ++i) {
        while (pos < n && payload[pos] == ' ') ++pos;
        if (i > 0 && pos >= n && !(pos == n && n > 0 && payload[n - 1] == ' ')) break;
        t.rest[i] = payload.substr(pos);
        if (pos < n && payload[pos] == '"') {
            std::size_t close = payload.find('"', pos + 1);
            if (close == std::string::npos) {
                t.token[i] = payload.substr(pos + 1);
                break;
            }
            t.token[i] = payload.substr(pos + 1, close - pos - 1);
            pos = close + 1;
            continue;
        }
        std::size_t space = payload.find(' ', pos);
        if (space == std::string::npos) {
            t.token[i] = payload.substr(pos);
            break;
        }
        t.token[i] = payload.substr(pos, space - pos);
        pos = space + 1;
    }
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

void send_message(App& app, int type, const char* format, ...) {
    char buffer[5001];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string payload = buffer;
    if (app.debug_trace)
        console_printf(app, kind_status, "-> CMD [%d/%X] [%d] [%s]\n", type, type,
                       int(payload.size()), payload.c_str());
    if (app.nap.socket <= 0) return;
    std::string frame = build_frame(type, payload);
    ::send(app.nap.socket, frame.data(), frame.size(), MSG_NOSIGNAL);
}

}  // namespace quavern
