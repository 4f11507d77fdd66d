#pragma once
// Napster frames: 2-byte length, 2-byte type (little-endian), text payload.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quavern {

struct App;

struct MessageTokens {
    std::array<std::string, 21> token;
    std::array<std::string, 21> rest; // payload from token i (its opening quote) to the end
    std::string payload;
    const std::string& operator[](int i) const { return token[i]; }
};

// Up to 21 fields: quoted fields lose their quotes, runs of spaces separate, an unclosed
// quote takes the rest, and trailing spaces give one final empty field.
MessageTokens tokenize(const std::string& payload);

// Queues one frame for the index server, if a server socket is open, and sends what the
// socket takes now; the rest goes out from the pump when the socket is writable.
void send_message(App& app, int type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Sends queued frames the socket takes now and arms or disarms the write notification.
void flush_outgoing(App& app);
// Frames waiting for a server that does not read beyond this end the connection.
inline constexpr std::size_t outgoing_limit = 1 << 20;

// The frame bytes for a type and payload (payload cut to 5000 bytes).
std::string build_frame(int type, const std::string& payload);

// The payload as the trace shows it: password fields of messages 2, 6 and 701 masked.
std::string trace_payload(int type, const std::string& payload);

// One frame at the start of bytes; incomplete until all of its declared length is there.
struct ParsedFrame {
    bool complete = false;
    int length = 0;
    int type = 0;
    std::string payload;
    std::size_t size = 0; // bytes the frame takes, header included
};
ParsedFrame parse_frame(std::string_view bytes);

inline constexpr std::size_t receive_buffer_size = 80000;
// What one pump run takes from the server socket at most; the notifier brings the rest.
inline constexpr std::size_t receive_read_limit = 256 * 1024;

// Text for a failed receive ("Connection reset by peer !" ...), without the line end.
std::string receive_error_text(int error);

// Takes what the server sent into the connection's buffer and dispatches every whole frame. Returns
// 0 while the connection lives, -1 when it ended (closed or failed; error texts already written).
int receive_server_messages(App& app);

} // namespace quavern
