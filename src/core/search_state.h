#pragma once
// Search results table (1000 slots) and its selection.
#include <memory>
#include <string>
#include <vector>

namespace quavern {

struct SearchResult {
    std::string filename; // as the server gave it
    long long size = 0;
    int bitrate = 0;
    int frequency = 0;
    int length = 0; // seconds
    std::string user;
    unsigned long address = 0;
    int link_speed = 0;
    int weight = 0;
};

inline constexpr int max_search_results = 1000;

struct SearchState {
    std::vector<std::unique_ptr<SearchResult>> results; // at most 1000
    int selected = -1;
    long long label_mark_ns = 0; // last time lb_search was set while results arrive
};

// Picture index in tr_search: isblack, isred, isyellow, isgreen.
inline int link_speed_image(int speed) {
    if (speed <= 0 || speed > 10) return 0;
    return speed <= 3 ? 1 : speed <= 6 ? 2 : 3;
}

} // namespace quavern
