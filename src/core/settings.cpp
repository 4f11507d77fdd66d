/*
 * Builds, loads, checks and saves the raw Settings record in ~/.ph/quavern/quavern.cfg. Loading
 * sets the defaults first, then lays the file's bytes over them only when its first word matches
 * settings_version, then clamps the strings and choices through make_safe. Saving stamps the
 * version and hands the whole record to replace_file with a sync. Passwords pass through
 * scramble_text before they are stored.
 */
#include "core/settings.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app.h"
#include "core/charset.h"
#include "core/files.h"
#include "core/install_dirs.h"
#include "core/text.h"

// The record is stored as its in-memory bytes, so the file's integers read correctly only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "quavern.cfg is little-endian");

namespace quavern {

namespace {

std::string quavern_dir(const std::string& home_dir) {
    return home_dir + "/.ph/quavern";
}
std::string settings_file(const std::string& home_dir) {
    return quavern_dir(home_dir) + "/quavern.cfg";
}

std::string default_incoming(const std::string& home) {
    return quavern_dir(home) + "/in/";
}
std::string default_outgoing(const std::string& home) {
    return quavern_dir(home) + "/out/";
}
std::string default_library(const std::string& home) {
    return quavern_dir(home) + "/";
}

template <std::size_t N> void cut_field(char (&field)[N]) {
    // Only an array with no NUL at all is changed: its last byte becomes NUL, so a full 200-byte
    // host keeps 199 characters.
    if (!std::memchr(field, '\0', N)) field[N - 1] = '\0';
}
template <typename... Fields> void cut_at_last_byte(Fields&... fields) {
    (cut_field(fields), ...);
}

void keep_in_range(std::uint32_t& value, std::uint32_t low, std::uint32_t high,
                   std::uint32_t fallback) {
    // Both bounds are inclusive, and a value outside them takes the fallback, not the nearer
    // bound.
    if (value < low || value > high) value = fallback;
}

void default_share_settings(Settings& s) {
    std::memcpy(s.share_magic, share_settings_magic, sizeof s.share_magic);
    s.share_enabled = 1;
    s.data_port = default_data_port;
    s.upload_slots = default_upload_slots;
    s.uploads_per_user = default_uploads_per_user;
    s.upload_rate_kb = 0;
}

void make_share_settings_safe(Settings& s) {
    // Without the magic, every share field is reset, so a record whose spare bytes are zero reads
    // as the defaults.
    if (std::memcmp(s.share_magic, share_settings_magic, sizeof s.share_magic) != 0) {
        default_share_settings(s);
        return;
    }
    keep_in_range(s.share_enabled, 0, 1, 1);
    keep_in_range(s.data_port, 0, 65535, default_data_port);
    keep_in_range(s.upload_slots, 1, largest_upload_slots, default_upload_slots);
    // This check runs after upload_slots, whose clamped value is the upper bound: slots 0 becomes
    // 4, and then 9 per user becomes min(1, 4) = 1.
    keep_in_range(s.uploads_per_user, 1, s.upload_slots,
                  std::min(default_uploads_per_user, s.upload_slots));
    keep_in_range(s.upload_rate_kb, 0, largest_upload_rate_kb, 0);
}

// What a stored file may hold that later code would index with or hand to a socket.
void make_safe(Settings& s) {
    cut_at_last_byte(s.server_host, s.server_password, s.user_name, s.password, s.email,
                     s.proxy_host, s.proxy_user, s.proxy_password, s.charset, s.sounds[0],
                     s.sounds[1], s.sounds[2], s.sounds[3], s.sounds[4], s.incoming_path,
                     s.outgoing_path, s.library_path, s.player_path);

    keep_in_range(s.link_speed, 0, 11, 0);
    keep_in_range(s.server_type, 1, 2, 1);
    keep_in_range(s.server_port, 1, 65535, default_server_port);
    keep_in_range(s.proxy_mode, 0, 2, 0);
    keep_in_range(s.proxy_port, 1, 65535, 1080);
    keep_in_range(s.search_sort, 0, 6, 0);
    keep_in_range(s.server_list_sort, 0, 6, 4);
    keep_in_range(s.browse_sort, 0, 4, 0);
    keep_in_range(s.hotlist_sort, 0, 2, 0);
    make_share_settings_safe(s);
}

int make_dir(const std::string& path) {
    // An existing entry of that name counts as success.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return -1;
}

} // namespace

void make_default_settings(Settings& s, const std::string& home_dir, std::time_t now) {
    // Zeroing first leaves every reserved byte and the tail of every string zero in the saved
    // record.
    std::memset(&s, 0, sizeof s);
    s.version = settings_version;
    s.update_check = 1;
    s.last_update_check = std::uint32_t(now);
    s.server_type = 1;
    s.sounds_enabled = 1;
    s.server_port = default_server_port;
    s.proxy_port = 1080;
    s.auto_resume = 1;
    s.server_list_sort = 4;
    set_field(s.server_host, default_server_host);
    set_field(s.charset, default_charset);
    std::string sounds = sound_dir();
    for (int i = 0; i < 5; ++i)
        set_field(s.sounds[i], sounds + "/quavern" + std::to_string(i + 1) + ".wav");
    set_field(s.incoming_path, default_incoming(home_dir));
    set_field(s.outgoing_path, default_outgoing(home_dir));
    set_field(s.library_path, default_library(home_dir));
    set_field(s.player_path, default_player_path);
    default_share_settings(s);
    // Fresh settings get the level-1 choices too, along with upgrade_level 1.
    migrate_settings(s, 0);
}

void make_default_settings(App& app) {
    make_default_settings(app.settings, app.home_dir, app.clock->now());
}

void migrate_settings(Settings& s, std::uint32_t level) {
    if (level < 1) {
        s.external_player = 0;
        s.autoload_transfers = 1;
        s.autoload_playlist = 1;
        s.auto_switch = 1;
    }
    // This is set at any level, so a record already at 1 or higher comes back marked 1.
    s.upgrade_level = 1;
}

void refill_empty_paths(Settings& s, const std::string& home_dir) {
    if (!s.incoming_path[0]) set_field(s.incoming_path, default_incoming(home_dir));
    if (!s.outgoing_path[0]) set_field(s.outgoing_path, default_outgoing(home_dir));
    if (!s.library_path[0]) set_field(s.library_path, default_library(home_dir));
    if (!s.player_path[0]) set_field(s.player_path, default_player_path);
}

void read_settings_bytes(Settings& s, const unsigned char* data, std::size_t size) {
    if (size < sizeof s.version) return;
    std::memcpy(&s.version, data, sizeof s.version);
    // Any version other than settings_version leaves the record untouched.
    if (s.version != settings_version) return;
    // Copies only what the file holds: a 500-byte file replaces bytes 0 to 499, ending 20 bytes
    // into server_password, and the rest keeps its defaults.
    std::memcpy(&s, data, size < sizeof s ? size : sizeof s);
    make_safe(s);
}

int make_user_dirs(const std::string& home_dir) {
    // ~/.ph is made as well: nothing else on this system creates it.
    int r = make_dir(home_dir + "/.ph");
    // The quavern folder is made before in and out beneath it. Any one failing gives -1, but the
    // rest are still tried.
    for (const char* sub : {"", "/in", "/out"})
        if (make_dir(quavern_dir(home_dir) + sub) < 0) r = -1;
    return r;
}

void load_settings(App& app) {
    make_default_settings(app);
    make_user_dirs(app.home_dir);
    // O_NONBLOCK keeps open from waiting if the path is a FIFO. A missing file simply keeps the
    // defaults set above.
    int fd = ::open(settings_file(app.home_dir).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    unsigned char buffer[sizeof(Settings)];
    std::size_t have = 0;
    // Reads at most one record's size. Bytes beyond it are ignored, and a short file gives a
    // smaller `have`.
    while (have < sizeof buffer) {
        ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += std::size_t(n);
    }
    ::close(fd);
    read_settings_bytes(app.settings, buffer, have);
}

int save_settings(App& app) {
    return save_settings(app.settings, app.home_dir);
}

int save_settings(Settings& settings, const std::string& home_dir) {
    // The record is always written as the current version, so the loader accepts it back.
    settings.version = settings_version;
    std::string path = settings_file(home_dir);
    // A half-written record never replaces a good one.
    std::string_view bytes(reinterpret_cast<const char*>(&settings), sizeof settings);
    return replace_file(path, bytes, true) ? 0 : -1;
}

void store_password(char (&field)[100], const std::string& clear) {
    // The clear text is cut to password_limit before scrambling.
    set_field(field, scramble_text(clear.substr(0, password_limit)));
}

std::string stored_password(const char (&field)[100]) {
    return unscramble_text(field_text(field));
}

} // namespace quavern
