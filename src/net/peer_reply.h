#pragma once
// What a sharing peer answers on a download connection: "1" once it takes the connection,
// then, after the request, the file size in decimal digits, then the file's bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace quavern {

struct PeerReply {
    enum Status { incomplete, no_ack, bad_size, ready } status = incomplete;
    bool acked = false;     // the "1" is there: the request may go out
    long long size = 0;     // the digits so far; once ready, the announced size
    std::size_t header = 0; // once ready: the bytes before the data ("1" and the digits)
    std::string text;       // no_ack: the first byte; bad_size: what came instead of a size
};

// Sizes beyond this many digits are not file sizes.
inline constexpr long long largest_announced_size = 99'999'999'999'999LL; // 14 digits

// Reads everything the peer sent so far. The size ends at the first byte that is not a digit,
// which is the first byte of the data and is not consumed.
PeerReply parse_peer_reply(std::string_view bytes);

} // namespace quavern
