#include "transfer/push_request.h"

#include <algorithm>

namespace quavern {

namespace {

constexpr std::string_view verb = "SEND";
constexpr std::size_t longest_number = 15;

PushRequest with(PushRequest::Status status) {
    PushRequest r;
    r.status = status;
    return r;
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

PushRequest parse_push_request(std::string_view bytes) {
    if (bytes.size() > longest_push_request) return with(PushRequest::invalid);
    // A prefix of "SEND" may still become one.
    std::size_t head = std::min(bytes.size(), verb.size());
    if (bytes.substr(0, head) != verb.substr(0, head)) return with(PushRequest::invalid);
    if (bytes.size() <= verb.size()) return with(PushRequest::incomplete);
    std::string_view rest = bytes.substr(verb.size());

    std::size_t space = rest.find(' ');
    std::string_view nick = rest.substr(0, space);
    if (nick.empty() || nick.find('"') != std::string_view::npos) return with(PushRequest::invalid);
    if (space == std::string_view::npos) return with(PushRequest::incomplete);
    rest.remove_prefix(space + 1);

    if (rest.empty()) return with(PushRequest::incomplete);
    if (rest[0] != '"') return with(PushRequest::invalid);
    std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return with(PushRequest::incomplete);
    std::string_view name = rest.substr(1, close - 1);
    if (name.empty()) return with(PushRequest::invalid);
    rest.remove_prefix(close + 1);

    if (rest.empty()) return with(PushRequest::incomplete);
    if (rest[0] != ' ') return with(PushRequest::invalid);
    rest.remove_prefix(1);
    if (rest.empty()) return with(PushRequest::incomplete);
    if (rest.size() > longest_number || !all_digits(rest)) return with(PushRequest::invalid);
    PushRequest r;
    r.status = PushRequest::complete;
    r.nick.assign(nick);
    r.name.assign(name);
    r.size.assign(rest);
    return r;
}

PushSize push_size_fits(const std::string& digits, long long known_size) {
    const std::string known = std::to_string(known_size);
    if (digits == known) return PushSize::equal;
    return known_size > 0 && known.starts_with(digits) ? PushSize::partial : PushSize::differs;
}

PushOffset parse_push_offset(std::string_view digits, long long size) {
    PushOffset r;
    if (digits.empty()) return r;
    if (digits.size() > longest_number || !all_digits(digits) ||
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
