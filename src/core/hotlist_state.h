#pragma once
// Hot list (500) and the browsed user's files (10000).
#include <memory>
#include <string>
#include <vector>

namespace quavern {

struct HotlistEntry {
    std::string user;
    bool online = false;
    bool alert = false;
    int link_speed = 0;
    int item = 0;  // tree item in tr_hotlist
};

struct BrowseEntry {
    std::string filename;
    long long size = 0;
    int bitrate = 0;
    int frequency = 0;
    int length = 0;
};

struct HotlistState {
    std::vector<std::unique_ptr<HotlistEntry>> entries;  // at most 500
    std::vector<std::unique_ptr<BrowseEntry>> browse;    // at most 10000
    std::string browsed_user;
    int browsed_link_speed = 0;
    int selected = -1;
    int selected_browse = -1;
    long long label_mark_ns = 0;  // last time lb_hotlist was set while entries arrive
};

}  // namespace quavern
