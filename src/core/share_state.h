#pragma once
// The user's own shared files: what other users see and may ask for, and where each one is.
#include <array>
#include <cstddef>
#include <deque>
#include <memory>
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
    long long mtime_ns = 0; // the same moment to the nanosecond: the cache's key
};

// What the MPEG reader tells of a shared file (all 0 for anything else).
struct MpegFacts {
    int bitrate = 0, frequency = 0, seconds = 0;
};

struct ShareScan; // the walk under way, defined by the scan

// What the server was told in this session, so a rescan sends only the difference.
struct ShareAnnounced {
    long long size = 0;
    std::array<char, 32> md5{};
};

struct ShareState {
    std::vector<SharedFile> files;
    std::unordered_map<std::string, std::size_t> by_name; // name -> index in files

    std::shared_ptr<ShareScan> scan; // while indexing; the pump takes it a step further
    bool indexing() const { return scan != nullptr; }

    // Names the server knows from our 100s, and 100/102 still to send as the queue drains.
    std::unordered_map<std::string, ShareAnnounced> announced;
    struct Pending {
        int type = 100; // 100 share, 102 stop sharing
        std::string name;
    };
    std::deque<Pending> pending;
};

// The entry other users know as `name`, or null: names are matched exactly.
inline const SharedFile* find_shared(const ShareState& share, const std::string& name) {
    auto it = share.by_name.find(name);
    return it == share.by_name.end() ? nullptr : &share.files[it->second];
}

} // namespace quavern
