// The redirector's answer line: host bounded, port in range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t length = quavern::redirector_line_length(bytes);
    // The line length must lie within the input; a zero length hands the whole input to the parser
    // rather than an empty prefix.
    if (length > size) __builtin_trap();
    quavern::RedirectorAnswer a =
        quavern::parse_redirector_line(length ? bytes.substr(0, length) : bytes);
    // Host at most 199 bytes, port within 0..65535.
    if (a.host.size() > 199 || a.port < 0 || a.port > 65535) __builtin_trap();
    return 0;
}
