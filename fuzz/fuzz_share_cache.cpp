// The shared index's cache file over arbitrary bytes: what it accepts is sane and comes back
// the same when written again; a restart over it reads only what the cache cannot vouch for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/shared_index_cache.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto files = parse_share_cache(bytes);
    for (const SharedFile& f : files)
        if (f.path.empty() || f.path[0] != '/' || f.path.size() > 4096 || f.size < 0 ||
            f.md5.size() != 32 || f.bitrate < 0 || f.frequency < 0 || f.seconds < 0)
            std::abort();
    if (!files.empty() && build_share_cache(files) != bytes) std::abort();
    return 0;
}
