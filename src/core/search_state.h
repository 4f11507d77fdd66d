#pragma once
// Search results table (1000 slots) and its selection, and the link speed table.
#include <cstdint>
#include <deque>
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
    std::string checksum; // as the server gave it; finds the same file elsewhere later
};

inline constexpr int max_search_results = 1000;

struct SearchState {
    std::vector<std::unique_ptr<SearchResult>> results; // at most 1000
    int selected = -1;
    long long label_mark_ns = 0; // last time lb_search was set while results arrive
    // Every search sent (200) that its 202 has not ended yet, oldest first: 0 the user's own,
    // else the id of a download looking for another source. The server answers in order.
    std::deque<std::uint64_t> answers_due;
};

// Link speed names by code 0..10, shared by every list; codes outside read as "Unknown".
inline const char* link_speed_name(long speed) {
    static const char* const names[] = {"Unknown",   "14.4",  "28.8", "33.6", "56K", "ISDN-56K",
                                        "ISDN-128K", "Cable", "DSL",  "T1",   "T3"};
    return speed >= 0 && speed <= 10 ? names[speed] : names[0];
}
// Picture index in tr_search: isblack, isred, isyellow, isgreen.
inline int link_speed_image(int speed) {
    if (speed <= 0 || speed > 10) return 0;
    return speed <= 3 ? 1 : speed <= 6 ? 2 : 3;
}

} // namespace quavern
