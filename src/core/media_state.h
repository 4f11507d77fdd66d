#pragma once
// Library nodes (10000) and the play list (1000 entries) with its current track.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quavern {

// One file item of tr_library; folder items have no node.
struct LibraryNode {
    enum Kind { found = 0, listed = 1, playlist = 2 }; // in a folder, named by a list, a list
    int kind = found;
    std::string path;
    std::int64_t size = 0; // bytes, 0 for play lists
    int version = 0;
    int mpeg25 = 0;
    int layer = 0;
    char mode = 0;
    int bitrate = 0; // kbit/s, the Xing average for VBR files
    int frequency = 0;
    int length = 0; // whole seconds
    int vbr = 0;
    int item = 0; // tree item in tr_library
};

struct PlayListEntry {
    std::string path; // as added: absolute, or relative as a list file wrote it
    std::string artist;
    std::string title;
    std::int64_t size = 0;
    int version = 0;
    int mpeg25 = 0;
    int layer = 0;
    char mode = 0;
    int bitrate = 0;
    int frequency = 0;
    std::int64_t length_ms = 0;
    int vbr = 0;
};

// A tree item's place among its parent's children, for sorted insertion.
struct LibraryChild {
    std::string text;
    int item = 0;
};

struct LibraryWalk; // the folders a running scan has open, defined by the scan

struct LibraryState {
    static constexpr std::size_t capacity = 10000;
    std::vector<std::unique_ptr<LibraryNode>> nodes; // at most 10000, creation order
    LibraryNode* selected = nullptr;
    std::shared_ptr<LibraryWalk> walk; // while scanning; the pump takes it a step further
    bool scanning() const { return walk != nullptr; }
    std::int64_t total_files = 0;
    double total_size = 0;
    std::int64_t total_seconds = 0;
    // Children of each tree item (0 = top level) in display order.
    std::unordered_map<int, std::vector<LibraryChild>> children;
    std::string root; // the directory being scanned, ending in "/"
    // Directories (device, inode) already scanned, so links cannot loop or repeat.
    std::set<std::pair<unsigned long long, unsigned long long>> visited;
};

struct PlaylistState {
    static constexpr std::size_t capacity = 1000;
    std::vector<std::unique_ptr<PlayListEntry>> entries; // at most 1000
    int current = 0; // 1-based number of the entry now playing, 0 = none
    int selected = -1;
};

} // namespace quavern
