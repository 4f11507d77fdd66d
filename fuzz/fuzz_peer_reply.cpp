// A peer's reply: the size never overflows and the header never reaches past the bytes. The
// first four bytes are the size the row knows (0: none).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "transfer/peer_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t known = 0;
    std::memcpy(&known, data, 4);
    std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
    quavern::PeerReply r = quavern::parse_peer_reply(bytes, known);
    if (r.size < 0 || r.size > quavern::largest_announced_size) __builtin_trap();
    if (r.status == quavern::PeerReply::ready && (r.header < 2 || r.header > bytes.size()))
        __builtin_trap();
    // A size the row knows is taken whole or not at all; the data's first digit never joins it.
    if (r.status == quavern::PeerReply::ready && known != 0 &&
        bytes.substr(1, r.header - 1) == std::to_string(known) && r.size != known)
        __builtin_trap();
    if (r.status == quavern::PeerReply::no_ack && (r.acked || r.text.size() != 1)) __builtin_trap();
    return 0;
}
