// The settings loader over arbitrary file contents: every string must end inside its array
// and every choice stay in range, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"

using namespace quavern;

namespace {
// Aborts unless a NUL lies somewhere in the array's N bytes, so reading the field as a C string
// stops inside it.
template <std::size_t N> void check_ends(const char (&field)[N]) {
    if (!std::memchr(field, '\0', N)) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Order matters: defaults first, then the file bytes over them, then migration by the upgrade
    // level those bytes left, then empty paths refilled from the home folder; the checks see only
    // the final result.
    Settings s;
    make_default_settings(s, "/home/fuzz", 0);
    read_settings_bytes(s, data, size);
    migrate_settings(s, s.upgrade_level);
    refill_empty_paths(s, "/home/fuzz");
    check_ends(s.server_host), check_ends(s.server_password), check_ends(s.user_name);
    check_ends(s.password), check_ends(s.email), check_ends(s.proxy_host);
    check_ends(s.proxy_user), check_ends(s.proxy_password), check_ends(s.charset);
    for (const auto& sound : s.sounds)
        check_ends(sound);
    check_ends(s.incoming_path), check_ends(s.outgoing_path), check_ends(s.library_path);
    check_ends(s.player_path);
    // Each choice against its bounds: sort columns 0..6, 0..4 or 0..2, link speed up to 11, server
    // type 1 or 2, proxy mode up to 2, both ports 1..65535.
    if (s.search_sort > 6 || s.server_list_sort > 6 || s.browse_sort > 4 || s.hotlist_sort > 2 ||
        s.link_speed > 11 || s.server_type < 1 || s.server_type > 2 || s.proxy_mode > 2 ||
        s.server_port < 1 || s.server_port > 65535 || s.proxy_port < 1 || s.proxy_port > 65535)
        std::abort();
    (void)stored_password(s.password);
    return 0;
}
