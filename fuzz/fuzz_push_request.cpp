// A SEND on our data port and the offset digits answering ours: never a crash; a request's
// nick and name are exactly what stood between the spaces and quotes, its size all digits;
// every prefix of a complete request stays open, and a refused one stays refused however
// much more arrives. An offset taken is never past the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/push_request.h"

using quavern::PushOffset;
using quavern::PushRequest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PushRequest r = quavern::parse_push_request(bytes);
    if (r.status == PushRequest::complete) {
        if (r.nick.empty() || r.name.empty() || r.name.find('"') != std::string::npos ||
            r.size.empty() || r.size.size() > 15 ||
            r.size.find_first_not_of("0123456789") != std::string::npos)
            __builtin_trap();
        if (bytes != "SEND" + r.nick + " \"" + r.name + "\" " + r.size) __builtin_trap();
        for (std::size_t cut = 0; cut < size; ++cut)
            if (quavern::parse_push_request(bytes.substr(0, cut)).status == PushRequest::invalid)
                __builtin_trap();
    }
    if (r.status == PushRequest::invalid && size < quavern::longest_push_request) {
        std::string more(bytes);
        more += "0\" 1";
        if (quavern::parse_push_request(more).status != PushRequest::invalid) __builtin_trap();
    }
    // The same bytes as offset digits, against a file size taken from the first bytes.
    long long file = size >= 2 ? (long long)(data[0] | data[1] << 8) * 977 : 0;
    PushOffset o = quavern::parse_push_offset(bytes, file);
    if ((o.status == PushOffset::open || o.status == PushOffset::settled) &&
        (o.offset < 0 || o.offset > file))
        __builtin_trap();
    return 0;
}
