// Remote file names from anywhere (search results, browses, peers): the local name a download
// gets must keep the file inside the download folder, whatever the remote name holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "net/transfer_names.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string remote(reinterpret_cast<const char*>(data), size);
    const std::string name = local_file_name(remote);
    if (name.empty() || name.size() > 47 || name == "." || name == "..") __builtin_trap();
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_'))
            __builtin_trap();
    // Joined as the transfers join it: the file's folder is the download folder itself.
    const std::filesystem::path in = "/home/user/.ph/quavern/in";
    const std::filesystem::path joined =
        std::filesystem::path(in.string() + "/" + name).lexically_normal();
    if (joined.parent_path() != in || joined.filename() != name) __builtin_trap();
    return 0;
}
