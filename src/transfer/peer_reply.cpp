#include "transfer/peer_reply.h"

#include "core/transfer_state.h"

namespace quavern {

PeerReply parse_peer_reply(std::string_view bytes, long long known_size) {
    PeerReply r;
    if (bytes.empty()) return r;
    if (bytes[0] != '1') {
        r.status = PeerReply::no_ack;
        r.text.assign(1, bytes[0]);
        return r;
    }
    r.acked = true;
    const std::string known = known_size > 0 ? std::to_string(known_size) : std::string();
    bool on_known = !known.empty(); // the digits so far are a prefix of the known size
    std::size_t i = 1;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        if (on_known && r.size == known_size) break; // the next digit is data
        if (on_known && (i - 1 >= known.size() || bytes[i] != known[i - 1])) on_known = false;
        if (r.size > largest_announced_size / 10) {
            r.status = PeerReply::bad_size;
            r.text = std::to_string(r.size) + bytes[i];
            return r;
        }
        r.size = r.size * 10 + (bytes[i] - '0');
    }
    if (i == bytes.size() && !(on_known && i > 1 && r.size == known_size)) return r;
    if (i == 1) {
        // No size at all: show what the peer said instead, as far as one buffer goes.
        r.status = PeerReply::bad_size;
        r.text.assign(bytes.substr(1, transfer_buffer_size));
        return r;
    }
    r.status = PeerReply::ready;
    r.header = i;
    return r;
}

} // namespace quavern
