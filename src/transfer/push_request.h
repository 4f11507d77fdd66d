#pragma once
// A pushed transfer's exchange. A peer that cannot take connections connects to our data port
// instead: after our "1" it sends "SEND", then `<nick> "<name>" <size>` with no line end, and
// we answer with the offset digits. When we push, we read those offset digits ourselves.
#include <cstddef>
#include <string>
#include <string_view>

#include "transfer/peer_line.h"

namespace quavern {

struct PushRequest {
    using Status = PeerLine::Status; // the line's own: incomplete, invalid, complete
    using enum PeerLine::Status;
    Status status = incomplete;
    std::string nick, name;
    std::string size; // the size digits so far, as sent
};

// Requests longer than this are not requests.
inline constexpr std::size_t longest_push_request = 2048;

// Reads everything the peer sent so far. Nothing ends the size, so `complete` means "a whole
// request if no further digit comes": the row it is for knows the size and decides (see
// push_size_fits). Anything that can no longer become a request (another word than SEND, a
// name without quotes, a byte after the size, more than 15 digits, too long) is `invalid`.
PushRequest parse_push_request(std::string_view bytes);

// What the size digits so far say against the size our row holds.
enum class PushSize { differs, partial, equal };
PushSize push_size_fits(const std::string& digits, long long known_size);

// The offset digits a downloader answers our SEND with, for a file of `size` bytes. They are
// `settled` once no further digit could keep the offset within the file (or the offset is 0);
// `open` digits may still grow, and the caller takes them once the peer has been quiet.
struct PushOffset {
    enum Status { incomplete, invalid, open, settled } status = incomplete;
    long long offset = 0;
};
PushOffset parse_push_offset(std::string_view digits, long long size);

} // namespace quavern
