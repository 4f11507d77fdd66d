// A peer's reply: the size never overflows and the header never reaches past the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/peer_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quavern::PeerReply r = quavern::parse_peer_reply(bytes);
    if (r.size < 0 || r.size > quavern::largest_announced_size) __builtin_trap();
    if (r.status == quavern::PeerReply::ready && (r.header < 2 || r.header >= size))
        __builtin_trap();
    if (r.status == quavern::PeerReply::no_ack && (r.acked || r.text.size() != 1)) __builtin_trap();
    return 0;
}
