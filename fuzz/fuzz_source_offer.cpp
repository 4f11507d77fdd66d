// A 216 from the server and the search words of a remote name, over arbitrary bytes: never a
// crash; an offer read is within its ranges and reads back the same once written out again;
// the words stay within their limits and hold only word bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/other_sources.h"

using namespace quavern;

namespace {

bool word_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

void check_words(const std::string& name) {
    const std::string words = source_search_words(name);
    if (words.size() > source_search_text_limit) __builtin_trap();
    int count = 0;
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (end - start < 2) __builtin_trap();
        for (std::size_t i = start; i < end; ++i)
            if (!word_byte(static_cast<unsigned char>(words[i]))) __builtin_trap();
        ++count;
        start = end + 1;
    }
    if (count > source_search_word_limit) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    check_words(payload);
    auto o = parse_source_offer(payload);
    if (!o) return 0;
    if (o->nick.empty() || o->nick.find_first_of(" \"") != std::string::npos || o->name.empty() ||
        o->name.find('"') != std::string::npos || o->checksum.empty() || o->port < 0 ||
        o->port > 65535 || o->address > 0xFFFFFFFFUL || o->size < 0 || o->link_speed < 0 ||
        o->link_speed > 10)
        __builtin_trap();
    const std::string again = o->nick + " " + std::to_string(o->address) + " " +
                              std::to_string(o->port) + " \"" + o->name + "\" " + o->checksum +
                              " " + std::to_string(o->size) + " " + std::to_string(o->link_speed);
    auto back = parse_source_offer(again);
    if (!back || back->nick != o->nick || back->address != o->address || back->port != o->port ||
        back->name != o->name || back->checksum != o->checksum || back->size != o->size ||
        back->link_speed != o->link_speed)
        __builtin_trap();
    // The offer against a row of its own size and nick: it is that row's current user.
    const std::vector<std::string> none;
    SourceRow row{o->size, o->checksum, o->nick, none};
    if (judge_source(*o, row, SourceSelf{"", none, 0}) != SourceVerdict::current) __builtin_trap();
    return 0;
}
