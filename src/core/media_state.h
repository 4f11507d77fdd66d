#pragma once
// Library nodes (10000) and the play list (1000 entries) with its current track.
#include <memory>
#include <string>
#include <vector>

namespace quavern {

struct LibraryNode {
    std::string path;
    int item = 0;  // tree item in tr_library
};

struct PlayListEntry {
    std::string path;
    std::string artist;
    std::string title;
    int size = 0;
    int version = 0;
    int mpeg25 = 0;
    int layer = 0;
    char mode = 0;
    int bitrate = 0;
    int frequency = 0;
    int length_ms = 0;
    int vbr = 0;
};

struct LibraryState {
    std::vector<std::unique_ptr<LibraryNode>> nodes;  // at most 10000
    LibraryNode* selected = nullptr;
    bool scanning = false;
    bool stop_requested = false;
};

struct PlaylistState {
    std::vector<std::unique_ptr<PlayListEntry>> entries;  // at most 1000
    int current = 0;  // 1-based number of the entry now playing, 0 = none
    int selected = -1;
};

}  // namespace quavern
