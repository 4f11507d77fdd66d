#pragma once
// The preferences' "Save": each entry checked and copied into the settings in a fixed order.
#include <string>

#include "core/settings.h"

namespace quavern {

// Shown in a password field instead of a stored password; saving it keeps the stored one.
inline constexpr const char* password_placeholder = "---Rlu--Zmqza---";

// What the dialog's fields hold, texts in the configured character set.
struct PrefsFields {
    bool new_user = false;
    std::string user, password, email;
    int link_speed = 0;  // item of the connection list counted from 1; 0 = none
    int server_type = 1; // 1 redirector, 2 index server
    std::string server_host;
    int server_port = 0;
    std::string server_password;
    bool proxy_on = false;
    int proxy_version = 1; // 1 SOCKS 4, 2 SOCKS 5
    std::string proxy_host;
    int proxy_port = 0;
    std::string proxy_user, proxy_password;
    std::string sound_downloaded, sound_error, sound_message, sound_connected, sound_disconnected;
    bool save_window_area = false, keep_in_front = false, follow_console = false, autostart = false,
         autoconnect = false, reconnect = false, auto_resume = false, sounds_enabled = false;
    bool external_player = false, autoload_transfers = false, autoload_playlist = false,
         auto_switch = false, parentless_msg_windows = false;
    std::string incoming_path, outgoing_path, library_path, player_path;
    bool share_enabled = false;
    int data_port = 0, upload_slots = 0, uploads_per_user = 0, upload_rate_kb = 0;
};

// The fields as the dialog shows the settings: stored passwords as the placeholder.
PrefsFields prefs_fields_of(const Settings& s);

// What a Save did that must act at once; only what was reached before a refusal is set.
struct PrefsSaveResult {
    std::string refusal;           // the failed check's message; empty when all passed
    bool in_front_changed = false; // keep_in_front turned on or off
    bool follow_changed = false;   // the workspaces change at once
    bool autostart_changed = false;
    int player_note = 0; // 1: the external player turned on, -1: turned off
};

// Copies the fields in order; a failed check stops there, leaving what came before copied.
PrefsSaveResult copy_preferences(Settings& s, const PrefsFields& f);

} // namespace quavern
