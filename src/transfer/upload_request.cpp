/*
 * Turns everything the peer has sent so far into an UploadRequest through the shared peer-line
 * parser; only a complete line yields the nick, the name and an offset.
 */
#include "transfer/upload_request.h"

#include "transfer/peer_line.h"

namespace quavern {

UploadRequest parse_upload_request(std::string_view bytes) {
    PeerLine line = parse_peer_line(bytes, "GET", longest_upload_request);
    UploadRequest r;
    r.status = line.status;
    if (line.status != PeerLine::complete) return r;
    r.nick = std::move(line.nick);
    r.name = std::move(line.name);
    // The digits arrive as text and are folded into a number here; an incomplete or invalid line
    // keeps offset 0.
    for (char c : line.digits)
        r.offset = r.offset * 10 + (c - '0');
    return r;
}

} // namespace quavern
