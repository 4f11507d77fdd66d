// SOCKS replies: a reply is complete only when all the bytes it needs are there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/socks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto parse :
         {quavern::parse_socks5_method, quavern::parse_socks5_reply, quavern::parse_socks4_reply}) {
        quavern::SocksReply r = parse(bytes);
        if (r.status == quavern::SocksReply::success && r.needed > size) __builtin_trap();
        if (r.status == quavern::SocksReply::failure && r.message.empty()) __builtin_trap();
    }
    return 0;
}
