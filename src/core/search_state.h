#pragma once
// Search results table (1000 slots) and its selection.
#include <memory>
#include <string>
#include <vector>

namespace quavern {

struct SearchResult {
    std::string filename;  // as the server gave it
    long long size = 0;
    int bitrate = 0;
    int frequency = 0;
    int length = 0;  // seconds
    std::string user;
    unsigned long address = 0;
    int link_speed = 0;
    int weight = 0;
};

struct SearchState {
    std::vector<std::unique_ptr<SearchResult>> results;  // at most 1000
    int selected = -1;
    long long label_mark_ns = 0;  // last time lb_search was set while results arrive
};

}  // namespace quavern
