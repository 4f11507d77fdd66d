#pragma once
// The request a peer sends on a data connection after our "1": a word ("GET", "SEND"), then
// `<nick> "<name>" <number>` with no line end. Nothing ends the number: see the callers.
#include <cstddef>
#include <string>
#include <string_view>

namespace quavern {

// Numbers longer than this are not offsets or sizes.
inline constexpr std::size_t longest_peer_number = 15;

struct PeerLine {
    enum Status { incomplete, invalid, complete } status = incomplete;
    std::string nick, name;
    std::string digits; // the number's digits so far, as sent
};

// Reads everything the peer sent so far; `complete` means "a whole request if no further
// digit comes". Anything that can no longer become one (another word, a name without quotes,
// a byte after the number, more than 15 digits, longer than `longest`) is `invalid`.
PeerLine parse_peer_line(std::string_view bytes, std::string_view verb, std::size_t longest);

} // namespace quavern
