/*
 * Moves the preferences between the stored Settings and the dialog's PrefsFields in both
 * directions. prefs_fields_of builds what the dialog shows, turning flags into bools and each
 * stored password into the placeholder. copy_preferences writes the fields back in a fixed order
 * and returns at the first failed check, so settings before that check are already changed while
 * those after it keep their old values. The flag_pairs and sound_fields tables hold member
 * pointers that both functions walk, so one entry there serves both directions. Most numbers that
 * are out of range keep the stored value instead of refusing.
 */
#include "app/prefs_save.h"

#include <sys/stat.h>

#include <tuple>

#include "core/text.h"

namespace quavern {

namespace {

// True only when stat succeeds and the entry is a regular file; stat follows symbolic links, so a
// link to a file counts, while a directory or a missing path gives false.
bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The placeholder keeps the stored password; any other text replaces it.
void copy_password(char (&field)[100], const std::string& typed) {
    // An empty text is not the placeholder either, so for the server and proxy passwords an empty
    // field also goes to store_password.
    if (typed != password_placeholder) store_password(field, typed);
}

std::string shown_password(const char (&field)[100]) {
    // Only whether a password is stored gets through: a nonzero first byte yields the placeholder
    // and an empty field yields empty text, so the stored password itself never reaches the
    // dialog.
    return field[0] ? password_placeholder : "";
}

// A sound that is not there (or whose name does not fit) keeps the old one, silently.
void copy_sound(char (&field)[500], const std::string& typed) {
    // The size test leaves room for the terminating zero of the 500-byte field: a 499-character
    // path can be stored, while a 500-character one keeps the old sound.
    if (typed.empty())
        field[0] = '\0';
    else if (typed.size() < sizeof field && is_regular_file(typed))
        set_field(field, typed);
}

// A directory path: empty keeps the old one; stored with its final "/". Returns the
// refusal, or empty.
std::string copy_directory(char (&field)[1024], std::string typed, const char* which) {
    if (typed.empty()) return {};
    // A relative path is refused before any slash is added, so "music" fails here rather than at
    // stat.
    if (typed[0] != '/')
        return std::string("Your ") + which + " path must be absolute ( start with a / ) !";
    // Adding the slash here stores "/data/in" and "/data/in/" as the same text.
    if (typed.back() != '/') typed += '/';
    struct stat st;
    // "name/" names a directory only; a path too long for the record is never stored cut.
    if (typed.size() >= sizeof field || ::stat(typed.c_str(), &st) != 0)
        return std::string("Your ") + which + " path doesn't exist !";
    set_field(field, typed);
    return {};
}

// Links a bool of the dialog to the 32-bit setting it mirrors; prefs_fields_of reads through each
// pair one way and copy_preferences the other way.
struct FlagPair {
    bool PrefsFields::*field;
    std::uint32_t Settings::*setting;
};
using F = PrefsFields;
using S = Settings;
// new_user is also set at the start of copy_preferences; this table then writes it again with the
// same value.
const FlagPair flag_pairs[] = {
    {&F::new_user, &S::new_user},
    {&F::save_window_area, &S::save_window_area},
    {&F::keep_in_front, &S::keep_in_front},
    {&F::follow_console, &S::follow_console},
    {&F::autostart, &S::autostart},
    {&F::autoconnect, &S::autoconnect},
    {&F::reconnect, &S::reconnect},
    {&F::auto_resume, &S::auto_resume},
    {&F::sounds_enabled, &S::sounds_enabled},
    {&F::external_player, &S::external_player},
    {&F::autoload_transfers, &S::autoload_transfers},
    {&F::autoload_playlist, &S::autoload_playlist},
    {&F::auto_switch, &S::auto_switch},
    {&F::parentless_msg_windows, &S::parentless_msg_windows},
};

// Sounds 1..5 in the order of the settings' array.
std::string PrefsFields::*const sound_fields[5] = {&F::sound_downloaded, &F::sound_error,
                                                   &F::sound_message, &F::sound_connected,
                                                   &F::sound_disconnected};

// Zero and anything above 65535 keep the old port: typed 70000 with an old port of 8888 stores
// 8888.
std::uint32_t port_or(int typed, std::uint32_t old) {
    return typed >= 1 && typed <= 65535 ? std::uint32_t(typed) : old;
}

std::uint32_t in_range_or(int typed, std::uint32_t low, std::uint32_t high, std::uint32_t old) {
    // The sign test comes first so a negative int is never turned into a huge unsigned value;
    // typed -1 with low 0 keeps the old value.
    return typed >= 0 && std::uint32_t(typed) >= low && std::uint32_t(typed) <= high
               ? std::uint32_t(typed)
               : old;
}

} // namespace

// Any nonzero setting shows as true. proxy_version shows 2 only for proxy_mode 2 and 1 in every
// other case, the proxy being off included, so the version choice always holds one of its two
// items.
PrefsFields prefs_fields_of(const Settings& s) {
    PrefsFields f;
    for (const FlagPair& p : flag_pairs)
        f.*p.field = s.*p.setting != 0;
    f.user = field_text(s.user_name);
    f.password = shown_password(s.password);
    f.email = field_text(s.email);
    f.link_speed = int(s.link_speed);
    f.server_type = int(s.server_type);
    f.server_host = field_text(s.server_host);
    f.server_port = int(s.server_port);
    f.server_password = shown_password(s.server_password);
    f.proxy_on = s.proxy_mode != 0;
    f.proxy_version = s.proxy_mode == 2 ? 2 : 1;
    f.proxy_host = field_text(s.proxy_host);
    f.proxy_port = int(s.proxy_port);
    f.proxy_user = field_text(s.proxy_user);
    f.proxy_password = shown_password(s.proxy_password);
    for (int i = 0; i < 5; ++i)
        f.*sound_fields[i] = field_text(s.sounds[i]);
    f.incoming_path = field_text(s.incoming_path);
    f.outgoing_path = field_text(s.outgoing_path);
    f.library_path = field_text(s.library_path);
    f.player_path = field_text(s.player_path);
    f.share_enabled = s.share_enabled != 0;
    f.data_port = int(s.data_port);
    f.upload_slots = int(s.upload_slots);
    f.uploads_per_user = int(s.uploads_per_user);
    f.upload_rate_kb = int(s.upload_rate_kb);
    return f;
}

PrefsSaveResult copy_preferences(Settings& s, const PrefsFields& f) {
    PrefsSaveResult r;
    // The lambda returns a copy of r carrying the message, so the change flags set before a
    // refusal come back with it.
    auto refuse = [&r](const std::string& message) {
        r.refusal = message;
        return r;
    };
    // new_user is stored before any check, so it stays changed even when the user name is then
    // refused.
    s.new_user = f.new_user;
    if (f.user.empty()) return refuse("You must specify a user name !");
    set_field(s.user_name, f.user);
    if (f.password.empty()) return refuse("You must specify a password !");
    copy_password(s.password, f.password);
    if (f.email.empty() && f.new_user) return refuse("You must specify an e-mail !");
    set_field(s.email, f.email);
    // A link speed outside 0..11 or a server type other than 1 or 2 is skipped silently, keeping
    // the stored value.
    if (f.link_speed >= 0 && f.link_speed <= 11) s.link_speed = std::uint32_t(f.link_speed);
    if (f.server_type == 1 || f.server_type == 2) s.server_type = std::uint32_t(f.server_type);
    if (f.server_host.empty()) return refuse("You must specify a server host !");
    set_field(s.server_host, f.server_host);
    s.server_port = port_or(f.server_port, s.server_port);
    copy_password(s.server_password, f.server_password);
    // The proxy host is stored before its check, so with the proxy on and an empty host the stored
    // host is already empty when the refusal returns.
    set_field(s.proxy_host, f.proxy_host);
    if (f.proxy_on && f.proxy_host.empty()) return refuse("You must specify a proxy host !");
    s.proxy_mode = f.proxy_on ? (f.proxy_version == 2 ? 2 : 1) : 0;
    s.proxy_port = port_or(f.proxy_port, s.proxy_port);
    set_field(s.proxy_user, f.proxy_user);
    copy_password(s.proxy_password, f.proxy_password);

    for (int i = 0; i < 5; ++i)
        copy_sound(s.sounds[i], f.*sound_fields[i]);

    // The toggles; no check stands between them.
    r.in_front_changed = f.keep_in_front != (s.keep_in_front != 0);
    r.follow_changed = f.follow_console != (s.follow_console != 0);
    r.autostart_changed = f.autostart != (s.autostart != 0);
    // These comparisons must come before the loop below, which makes every setting equal to its
    // field.
    if (f.external_player != (s.external_player != 0)) r.player_note = f.external_player ? 1 : -1;
    for (const FlagPair& p : flag_pairs)
        s.*p.setting = f.*p.field;

    // The paths are checked and stored in turn: a bad outgoing path is refused with the incoming
    // path already stored and the library path untouched.
    for (auto [field, typed, which] : {std::tuple{&s.incoming_path, &f.incoming_path, "incoming"},
                                       std::tuple{&s.outgoing_path, &f.outgoing_path, "outgoing"},
                                       std::tuple{&s.library_path, &f.library_path, "library"}}) {
        std::string refusal = copy_directory(*field, *typed, which);
        if (!refusal.empty()) return refuse(refusal);
    }
    // An empty player path keeps the stored one; unlike a sound, a player that cannot be found is
    // refused, not kept silently.
    if (!f.player_path.empty()) {
        if (f.player_path[0] != '/')
            return refuse("Your player path must be absolute ( start with a / ) !");
        if (f.player_path.size() >= sizeof s.player_path || !is_regular_file(f.player_path))
            return refuse("Your player can not be found !");
        set_field(s.player_path, f.player_path);
    }

    // Sharing: numbers out of their ranges keep the old value, as the ports do.
    s.share_enabled = f.share_enabled;
    s.data_port = in_range_or(f.data_port, 0, 65535, s.data_port);
    std::uint32_t slots = in_range_or(f.upload_slots, 1, largest_upload_slots, s.upload_slots);
    std::uint32_t per_user =
        in_range_or(f.uploads_per_user, 1, largest_upload_slots, s.uploads_per_user);
    // Both numbers are ranged before the comparison and written only after it: slots typed 2 with
    // per-user 3 refuses, and both keep their old values.
    if (per_user > slots) return refuse("Uploads per user can not be more than upload slots !");
    s.upload_slots = slots;
    s.uploads_per_user = per_user;
    s.upload_rate_kb = in_range_or(f.upload_rate_kb, 0, largest_upload_rate_kb, s.upload_rate_kb);
    return r;
}

} // namespace quavern
