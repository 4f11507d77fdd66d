// ignore.txt over arbitrary bytes: every nick read is one printable word, none twice (letter
// case aside), never more than the limit, and what is written back reads back the same.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/ignore_list.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> nicks = parse_ignore_text(bytes);
    if (nicks.size() > max_ignored) std::abort();
    for (std::size_t i = 0; i < nicks.size(); ++i) {
        const std::string& n = nicks[i];
        if (n.empty() || n.size() > ignore_nick_limit) std::abort();
        for (unsigned char c : n)
            if (c <= ' ' || c == 0x7F || c == '"') std::abort();
        for (std::size_t j = 0; j < i; ++j)
            if (strcasecmp(nicks[j].c_str(), n.c_str()) == 0) std::abort();
    }
    if (parse_ignore_text(format_ignore_text(nicks)) != nicks) std::abort();
    return 0;
}
