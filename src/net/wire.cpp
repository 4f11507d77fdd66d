#include "net/wire.h"

#include <poll.h>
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

namespace {

// Writes all of a small frame; a half-written frame would desynchronise the stream, so a
// full send buffer gets a short, bounded wait.
void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    for (int waits = 0; done < bytes.size() && waits < 50;) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            ++waits;
        } else if (!(n < 0 && errno == EINTR)) {
            return; // a broken connection shows up on the receive side
        }
    }
}

} // namespace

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
    if (app.nap.socket <= 0) return;
    send_all(app.nap.socket, build_frame(type, payload));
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

int receive_server_messages(App& app) {
    const int fd = app.nap.socket;
    std::string& buffer = app.nap.receive_buffer;
    std::string& scratch = app.nap.consume_buffer;
    buffer.resize(receive_buffer_size);
    scratch.resize(65536 + 4);
    auto gone = [&] { return app.nap.socket != fd || app.nap.state < nap_connected; };
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), receive_buffer_size, MSG_PEEK);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                app.view->arm_input(fd);
                return 0;
            }
            console_printf(app, kind_status, "%s\n", receive_error_text(errno).c_str());
            return -1;
        }
        if (n == 0) return -1;
        // Every whole frame of one peek is taken in turn; the socket still holds the same
        // bytes in the same order unless a nested pump run read some meanwhile.
        std::size_t offset = 0;
        for (;;) {
            ParsedFrame frame =
                parse_frame(std::string_view(buffer.data() + offset, std::size_t(n) - offset));
            if (!frame.complete) {
                // A peer that closed mid-frame will never finish it.
                if (offset == 0) return peer_hung_up(fd) ? -1 : 0;
                break;
            }
            std::size_t taken = 0;
            while (taken < frame.size) {
                ssize_t r = ::recv(fd, scratch.data(), frame.size - taken, 0);
                if (r <= 0 && !(r < 0 && errno == EINTR)) break;
                if (r > 0) taken += std::size_t(r);
            }
            const unsigned long mark = ++app.nap.frames_taken;
            offset += frame.size;
            dispatch_message(app, frame.length, frame.type, frame.payload);
            if (gone()) return 0;
            if (offset == std::size_t(n)) {
                app.view->arm_input(fd);
                return 0;
            }
            process_events_guarded(app);
            if (gone()) return 0;
            if (app.nap.frames_taken != mark) break;
        }
    }
}

} // namespace quavern
