// A request on our data port: never a crash, an offset within 15 digits, a name and nick
// that are exactly what stood between the quotes; and a request refused whole is refused
// however much more arrives, while each prefix of a complete one stays open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/upload_request.h"

using quavern::UploadRequest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UploadRequest r = quavern::parse_upload_request(bytes);
    if (r.status == UploadRequest::complete) {
        if (r.offset < 0 || r.offset > 999'999'999'999'999LL) __builtin_trap();
        if (r.nick.empty() || r.name.empty() || r.name.find('"') != std::string::npos)
            __builtin_trap();
        if (bytes.substr(0, 3 + r.nick.size() + 2 + r.name.size() + 1) !=
            "GET" + r.nick + " \"" + r.name + "\"")
            __builtin_trap();
        for (std::size_t cut = 0; cut < size; ++cut)
            if (quavern::parse_upload_request(bytes.substr(0, cut)).status ==
                UploadRequest::invalid)
                __builtin_trap();
    }
    if (r.status == UploadRequest::invalid && size < quavern::longest_upload_request) {
        std::string more(bytes);
        more += "0\" 1";
        if (quavern::parse_upload_request(more).status != UploadRequest::invalid) __builtin_trap();
    }
    return 0;
}
