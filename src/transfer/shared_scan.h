#pragma once
// The walk over the shared folder, taken a bounded piece at a time: each regular file whose
// real path lies inside the folder becomes a SharedFile, read (checksum, MPEG facts) only
// when the cache does not already know it at that size and modification time.
#include <dirent.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/share_state.h"

namespace quavern {

using MpegFactsReader = std::function<MpegFacts(const std::string&, std::string_view, long long)>;

struct ShareScan {
    struct Level {
        DIR* dir = nullptr;
        std::string real;     // the folder's real path, no final "/"
        std::string relative; // its path below the shared folder, "" or ending in "/"
    };
    std::vector<Level> levels;
    std::string prefix; // the shared folder's real path with its final "/"
    std::set<std::pair<dev_t, ino_t>> visited;
    MpegFactsReader facts;

    // What was known before (the cache, or the index being replaced), by local path.
    std::vector<SharedFile> known;
    std::unordered_map<std::string_view, std::size_t> known_by_path; // views into known
    std::vector<std::size_t> known_first; // where a known one went in files; not_taken until then
    static constexpr std::size_t not_taken = std::size_t(-1);
    std::size_t known_hits = 0, reads = 0;

    // The new index as it grows.
    std::vector<SharedFile> files;
    std::unordered_map<std::string, std::size_t> by_name;

    std::string head; // one file's first bytes

    ShareScan() = default;
    ShareScan(const ShareScan&) = delete;
    ShareScan& operator=(const ShareScan&) = delete;
    ~ShareScan();

    bool done() const { return levels.empty(); }
    // The cache must be written again: something was read, or something known is gone.
    bool changed() const { return reads > 0 || known_hits != known.size(); }
};

// Opens `folder` for a walk. A folder that cannot be opened gives a scan that is done at
// once with no files.
std::unique_ptr<ShareScan> open_share_scan(const std::string& folder, std::vector<SharedFile> known,
                                           MpegFactsReader facts);

// Takes up to `most` folder entries. False once the walk is over.
bool share_scan_step(ShareScan& scan, int most);

// Folders below this depth are not walked: each level holds a descriptor open.
inline constexpr std::size_t deepest_share_level = 64;

} // namespace quavern
