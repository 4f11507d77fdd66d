#pragma once
// Server list (1000) read from servers.txt.
#include <memory>
#include <string>
#include <vector>

namespace quavern {

struct ServerEntry {
    std::string host;
    std::string address;
    int port = 0;
    std::string network;
    int users = 0, files = 0, gigs = 0;
    int kind = 2;
    bool is_default = false;
};

struct ServerListState {
    std::vector<std::unique_ptr<ServerEntry>> entries;
    int selected = -1;
};

}  // namespace quavern
