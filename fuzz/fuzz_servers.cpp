// servers.txt over arbitrary bytes: never more rows than room, every field within its size,
// every port usable, and every row shown as seven columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/server_list.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t room = size % 1001;
    std::vector<ServerEntry> rows = parse_servers_text(bytes, room);
    if (rows.size() > room) std::abort();
    for (const ServerEntry& e : rows) {
        if (e.address.empty() || e.address.size() > server_address_max ||
            e.network.size() > server_name_max || e.host.size() > server_name_max || e.port < 1 ||
            e.port > 65535 || e.users < -1 || e.files < -1 || e.gigs < -1 ||
            e.special != server_listed || e.kind != 2)
            std::abort();
        std::string row = server_row(e);
        std::size_t tabs = 0;
        for (char c : row)
            tabs += c == '\t';
        if (tabs != 6) std::abort();
    }
    return 0;
}
