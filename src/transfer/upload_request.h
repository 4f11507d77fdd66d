#pragma once
// What a peer sends on our data port after our "1": "GET", then `<nick> "<name>" <offset>`,
// with no line end.
#include <cstddef>
#include <string>
#include <string_view>

#include "transfer/peer_line.h"

namespace quavern {

struct UploadRequest {
    using Status = PeerLine::Status; // the line's own: incomplete, invalid, complete
    using enum PeerLine::Status;
    Status status = incomplete;
    std::string nick, name;
    long long offset = 0;
};

// Requests longer than this are not requests.
inline constexpr std::size_t longest_upload_request = 2048;

// Reads everything the peer sent so far. Nothing ends the offset, so `complete` means "a
// whole request if no further digit comes": the caller decides when the digits are over.
// Anything that can no longer become a request (another word than GET, a name without
// quotes, a byte after the offset, more than 15 digits, too long) is `invalid`.
UploadRequest parse_upload_request(std::string_view bytes);

} // namespace quavern
