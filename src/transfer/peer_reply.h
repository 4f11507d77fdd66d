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

// Reads everything the peer sent so far. Nothing ends the size digits but the data, and the
// data may itself begin with a digit: when the row knows the file's size (`known_size` > 0),
// digits are taken only while what was read stays a prefix of that size, and the size is
// complete as soon as it equals it. Without a known size, or once the digits leave it, the
// size ends at the first byte that is not a digit, which is the first byte of the data.
PeerReply parse_peer_reply(std::string_view bytes, long long known_size = 0);

} // namespace quavern
