/*
 * Handles a pushed transfer's digits, which nothing terminates: the SEND line is parsed by the
 * shared parser and copied out only when complete. The row's size then judges the size digits, and
 * the offset digits are checked for whether they could still grow.
 */
#include "transfer/push_request.h"

#include "net/transfer_names.h"
#include "transfer/peer_line.h"

namespace quavern {

PushRequest parse_push_request(std::string_view bytes) {
    PeerLine line = parse_peer_line(bytes, "SEND", longest_push_request);
    PushRequest r;
    r.status = line.status;
    if (line.status != PeerLine::complete) return r;
    r.nick = std::move(line.nick);
    r.name = std::move(line.name);
    r.size = std::move(line.digits);
    return r;
}

PushSize push_size_fits(const std::string& digits, long long known_size) {
    const std::string known = std::to_string(known_size);
    if (digits == known) return PushSize::equal;
    // Example: with a known size of 12345, "123" is partial, "12346" differs and "12345" is equal.
    return known_size > 0 && known.starts_with(digits) ? PushSize::partial : PushSize::differs;
}

PushOffset parse_push_offset(std::string_view digits, long long size) {
    PushOffset r;
    if (digits.empty()) return r;
    if (digits.size() > longest_peer_number || !all_digits(digits) ||
        (digits[0] == '0' && digits.size() > 1)) {
        r.status = PushOffset::invalid;
        return r;
    }
    for (char c : digits)
        r.offset = r.offset * 10 + (c - '0');
    if (r.offset > size)
        r.status = PushOffset::invalid;
    else
        r.status = r.offset == 0 || r.offset > size / 10 ? PushOffset::settled : PushOffset::open;
    return r;
}

} // namespace quavern
