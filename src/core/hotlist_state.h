#pragma once
// Hot list (500) and the browsed user's files (10000).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quavern {

inline constexpr std::size_t max_hotlist = 500;
inline constexpr std::size_t max_browse = 10000;
inline constexpr std::size_t hotlist_name_limit = 499; // longest name kept from any source
inline constexpr std::size_t browsed_user_limit = 127; // the browsed user's 128-byte buffer

struct HotlistEntry {
    std::string name;
    bool online = false;
    bool alert = false;
    int link_speed = 0;
    int tree_item = 0; // the user's item in tr_hotlist
};

struct BrowseEntry {
    std::string filename;
    long long size = 0;
    int bitrate = 0;
    int frequency = 0;
    int length = 0;
    std::string checksum;
};

struct HotlistState {
    std::vector<std::unique_ptr<HotlistEntry>> entries; // at most 500
    std::vector<std::unique_ptr<BrowseEntry>> browse;   // at most 10000
    std::string browsed_user;
    int browsed_link_speed = 0;
    int selected = -1;
    int selected_browse = -1;
    double total_size = 0;       // bytes of the entries received
    long long total_length = 0;  // seconds of the entries received
    long long label_mark_ns = 0; // last time lb_hotlist was set while entries arrive
    // Online changes arrived while the order depends on them: the tree is sorted again once
    // the frames at hand are through, not once per frame (500 users come online at log-in).
    bool order_stale = false;
};

} // namespace quavern
