#include "transfer/upload_request.h"

namespace quavern {

namespace {

constexpr std::string_view verb = "GET";
constexpr std::size_t longest_offset = 15;

UploadRequest with(UploadRequest::Status status) {
    UploadRequest r;
    r.status = status;
    return r;
}

} // namespace

UploadRequest parse_upload_request(std::string_view bytes) {
    if (bytes.size() > longest_upload_request) return with(UploadRequest::invalid);
    // A prefix of "GET" may still become one.
    std::size_t head = std::min(bytes.size(), verb.size());
    if (bytes.substr(0, head) != verb.substr(0, head)) return with(UploadRequest::invalid);
    if (bytes.size() <= verb.size()) return with(UploadRequest::incomplete);
    std::string_view rest = bytes.substr(verb.size());

    std::size_t space = rest.find(' ');
    std::string_view nick = rest.substr(0, space);
    if (nick.empty() || nick.find('"') != std::string_view::npos)
        return with(UploadRequest::invalid);
    if (space == std::string_view::npos) return with(UploadRequest::incomplete);
    rest.remove_prefix(space + 1);

    if (rest.empty()) return with(UploadRequest::incomplete);
    if (rest[0] != '"') return with(UploadRequest::invalid);
    std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return with(UploadRequest::incomplete);
    std::string_view name = rest.substr(1, close - 1);
    if (name.empty()) return with(UploadRequest::invalid);
    rest.remove_prefix(close + 1);

    if (rest.empty()) return with(UploadRequest::incomplete);
    if (rest[0] != ' ') return with(UploadRequest::invalid);
    rest.remove_prefix(1);
    if (rest.empty()) return with(UploadRequest::incomplete);
    if (rest.size() > longest_offset) return with(UploadRequest::invalid);
    long long offset = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return with(UploadRequest::invalid);
        offset = offset * 10 + (c - '0');
    }
    UploadRequest r;
    r.status = UploadRequest::complete;
    r.nick.assign(nick);
    r.name.assign(name);
    r.offset = offset;
    return r;
}

} // namespace quavern
