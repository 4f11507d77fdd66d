#pragma once
// Napster frames: 2-byte length, 2-byte type (little-endian), text payload.
#include <array>
#include <string>

namespace quavern {

struct App;

struct MessageTokens {
    std::array<std::string, 21> token;
    std::array<std::string, 21> rest;  // payload from token i (its opening quote) to the end
    std::string payload;
    const std::string& operator[](int i) const { return token[i]; }
};

MessageTokens tokenize(const std::string& payload);

// Builds and sends one frame to the index server, if a server socket is open.
void send_message(App& app, int type, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The frame bytes for a type and payload (payload cut to 5000 bytes).
std::string build_frame(int type, const std::string& payload);

}  // namespace quavern
