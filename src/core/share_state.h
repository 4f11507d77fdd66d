#pragma once
// The user's own shared files: what other users see and may ask for, and where each one is.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace quavern {

struct SharedFile {
    std::string name; // as other users see and ask for it (backslashes, drive-like prefix)
    std::string path; // the local file; never built from what a peer sends
    long long size = 0;
    long long mtime = 0; // seconds, as stat gave them when indexed
    std::string md5;     // lowercase hex of the first 299,008 bytes
    int bitrate = 0, frequency = 0, seconds = 0;
};

struct ShareState {
    std::vector<SharedFile> files;
    std::unordered_map<std::string, std::size_t> by_name; // name -> index in files
};

// The entry other users know as `name`, or null: names are matched exactly.
inline const SharedFile* find_shared(const ShareState& share, const std::string& name) {
    auto it = share.by_name.find(name);
    return it == share.by_name.end() ? nullptr : &share.files[it->second];
}

} // namespace quavern
