#pragma once
// The user's settings: one fixed 7976-byte record, written raw to quavern.cfg.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace quavern {

#pragma pack(push, 1)
struct Settings {
    std::uint32_t version;
    std::uint32_t upgrade_level;
    std::uint32_t update_check;
    std::uint32_t last_update_check;
    std::uint32_t new_user;
    std::uint32_t link_speed;
    std::uint32_t server_type;
    std::uint32_t save_window_area;
    std::uint32_t keep_in_front;
    std::uint32_t follow_console;
    std::uint32_t autostart;
    std::uint32_t autoconnect;
    std::uint32_t reconnect;
    std::uint32_t sounds_enabled;
    std::uint32_t server_port;
    std::uint32_t proxy_mode;
    std::uint32_t proxy_port;
    std::uint32_t search_sort;
    std::uint32_t auto_resume;
    std::uint32_t server_list_sort;
    std::uint32_t browse_sort;
    std::uint32_t hotlist_sort;
    std::uint32_t external_player;
    std::uint32_t autoload_transfers;
    std::uint32_t autoload_playlist;
    std::uint32_t auto_switch;
    std::uint32_t parentless_msg_windows;
    // Sharing, in bytes the record had spare: valid only behind share_magic, so a record
    // written by a build that zeroed them reads as the defaults.
    char share_magic[4];
    std::uint32_t share_enabled;
    std::uint32_t data_port; // 0: cannot accept connections
    std::uint32_t upload_slots;
    std::uint32_t uploads_per_user;
    std::uint32_t upload_rate_kb; // 0: no limit
    std::uint8_t reserved1[40];
    std::int16_t window_pos[2];
    std::uint16_t window_size[2];
    std::uint8_t reserved2[100];
    char server_host[200];
    char server_password[100]; // scrambled
    char user_name[100];
    char password[100]; // scrambled
    char email[100];
    char proxy_host[200];
    char proxy_user[100];
    char proxy_password[100]; // scrambled
    char charset[100];
    char sounds[5][500]; // downloaded, error, message, connected, disconnected
    char incoming_path[1024];
    char outgoing_path[1024];
    char library_path[1024];
    char player_path[1024];
};
#pragma pack(pop)

static_assert(sizeof(Settings) == 7976);
static_assert(offsetof(Settings, parentless_msg_windows) == 104);
static_assert(offsetof(Settings, share_magic) == 108);
static_assert(offsetof(Settings, window_pos) == 172);
static_assert(offsetof(Settings, window_size) == 176);
static_assert(offsetof(Settings, server_host) == 280);
static_assert(offsetof(Settings, server_password) == 480);
static_assert(offsetof(Settings, user_name) == 580);
static_assert(offsetof(Settings, password) == 680);
static_assert(offsetof(Settings, email) == 780);
static_assert(offsetof(Settings, proxy_host) == 880);
static_assert(offsetof(Settings, proxy_user) == 1080);
static_assert(offsetof(Settings, proxy_password) == 1180);
static_assert(offsetof(Settings, charset) == 1280);
static_assert(offsetof(Settings, sounds) == 1380);
static_assert(offsetof(Settings, incoming_path) == 3880);
static_assert(offsetof(Settings, outgoing_path) == 4904);
static_assert(offsetof(Settings, library_path) == 5928);
static_assert(offsetof(Settings, player_path) == 6952);

inline constexpr char share_settings_magic[4] = {'S', 'H', 'R', '1'};
inline constexpr std::uint32_t default_data_port = 6699;
inline constexpr std::uint32_t default_upload_slots = 4;
inline constexpr std::uint32_t default_uploads_per_user = 1;
inline constexpr std::uint32_t largest_upload_slots = 100;
inline constexpr std::uint32_t largest_upload_rate_kb = 1'000'000;

// Copies text into a fixed field, cut so a NUL always fits.
template <std::size_t N> void set_field(char (&field)[N], const std::string& text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
    for (std::size_t i = n + 1; i < N; ++i)
        field[i] = '\0';
}

struct App;

inline constexpr std::uint32_t settings_version = 1;
inline constexpr const char* default_server_host = "redir.opennap.net";
inline constexpr std::uint32_t default_server_port = 8875;
inline constexpr const char* default_player_path = "/usr/bin/mpg123";

// Every default, with the directories under home_dir; last_update_check is `now`.
void make_default_settings(Settings& s, const std::string& home_dir, std::time_t now);
void make_default_settings(App& app);
// A level below 1 forces the player and auto-load choices of level 1; always marks level 1.
void migrate_settings(Settings& s, std::uint32_t level);
// Empty incoming, outgoing, library and player paths get their defaults back.
void refill_empty_paths(Settings& s, const std::string& home_dir);
// Lays the bytes of a stored file over the record as the loader does: only a first word of
// 1 takes the rest; a short file replaces only what it holds. Every string ends inside its
// array afterwards and choices outside their ranges fall back to their defaults.
void read_settings_bytes(Settings& s, const unsigned char* data, std::size_t size);
// Makes $HOME/.ph/quavern with in/ and out/ (mode 0700) where missing; 0 or -1.
int make_user_dirs(const std::string& home_dir);
// Defaults, directories, then quavern.cfg over them; a missing or foreign file keeps the
// defaults silently. Migration and the refill are start-up's.
void load_settings(App& app);
// Writes the record (version 1) to quavern.cfg, mode 0600, replacing the old file only once
// the new one is complete. 0, or -1 (callers stay silent).
int save_settings(App& app);
int save_settings(Settings& settings, const std::string& home_dir); // the same, without an App

// Password fields hold the scrambled form of at most password_limit characters.
void store_password(char (&field)[100], const std::string& clear);
std::string stored_password(const char (&field)[100]);

// The text of a fixed field up to its NUL (or its whole array).
template <std::size_t N> std::string field_text(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::string(field, n);
}

} // namespace quavern
