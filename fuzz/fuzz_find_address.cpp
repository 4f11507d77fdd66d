// Chat text from anywhere, clicked anywhere: the address handed to the browser is a web or file
// address taken whole from one word of the text, never something the launcher could read as
// an option or as more than one argument. The first two bytes are the click's offset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <strings.h>

#include "core/console_input.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t offset = std::size_t(data[0]) | std::size_t(data[1]) << 8;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string address = find_address(text, offset);
    if (address.empty()) return 0;
    const bool full = strncasecmp(address.c_str(), "http://", 7) == 0 ||
                      strncasecmp(address.c_str(), "file://", 7) == 0;
    if (!full) __builtin_trap();
    if (address.find_first_of(" \n") != std::string::npos) __builtin_trap();
    // Taken from the text as it is, or a "www." word with "http://" put in front.
    const bool as_written = text.find(address) != std::string::npos;
    const bool www = address.compare(0, 7, "http://") == 0 &&
                     strncasecmp(address.c_str() + 7, "www.", 4) == 0 &&
                     text.find(address.substr(7)) != std::string::npos;
    if (!as_written && !www) __builtin_trap();
    return 0;
}
