/*
 * Runs the program's start-up and its orderly close around the main window. init_application reads
 * the arguments, requires HOME, loads and migrates the settings, picks the character set and media
 * plugin and registers every handler. main_window_setup is then called with reason 1 before the
 * window appears, to restore its area and start the lists and indexes, and with reason 2 after, to
 * print the banner, connect automatically and play a file named on the command line.
 * main_window_closed stops the background walks, transfers and connection, records the window area
 * and writes the settings, the hotlist and, when autoload is on, the transfer list and default
 * playlist.
 */
#include "app/startup.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fnmatch.h>
#include <sys/stat.h>

#include "app/console_handlers.h"
#include "app/launcher.h"
#include "app/main_menus.h"
#include "app/prefs_dialog.h"
#include "chat/chat.h"
#include "core/app.h"
#include "core/charset.h"
#include "core/console.h"
#include "core/panes.h"
#include "core/text.h"
#include "media/library.h"
#include "media/mpeg_facts.h"
#include "media/mpeg_verify.h"
#include "media/player.h"
#include "media/playlist.h"
#include "media/sound.h"
#include "net/commands.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hotlist.h"
#include "net/hotlist_file.h"
#include "net/ignore_list.h"
#include "net/search.h"
#include "net/server_list.h"
#include "net/update_check.h"
#include "transfer/shared_index.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// Welcome lines for the console, kept scrambled with the program's other built-in texts.
constexpr const char* banner_lines[2] = {
    "?0=7<2<5=3>5=24063:09540=6<140=0>4=1>740>4=6<5=1=4<340>2<5>4>3>0<19640<140554060566140=6>"
    "2<5>6<1>5:1",
    "56>4<3<5=6=6=78340<5>3=7=7=0<340=6<5=0>44054>3<5<3=6<5>2<5<6<5>2:040<5=0>440=6=140<4>2=7>"
    "7>3>3<1>040<4=6<140<5=5<1=640>2<5>3>540>2>5=7?140>4<5:3",
};

// fnmatch with no flags: '*' also matches '/', so the pattern is tested against the whole path,
// and the match is case-sensitive, which is why scan_arguments lowers the text first.
bool matches(const char* pattern, const std::string& name) {
    return fnmatch(pattern, name.c_str(), 0) == 0;
}
bool is_song(const std::string& name) {
    // The class accepts one of p, a, 1, 2 or 3 after ".mp": "song.mp3" and "clip.mpa" pass,
    // "song.mp4" and "song.mp33" do not.
    return matches("*.mp[ap123]", name);
}
bool is_playlist(const std::string& name) {
    return matches("*.m3u", name) || matches("*.qpl", name);
}

void say(const char* text) {
    // Flushed at once so the message is out even when start-up then ends with an exit status.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

std::string default_playlist(const App& app) {
    return user_file(app, "default.m3u");
}

} // namespace

// Any other argument, the -s, -x, -y, -h, -w and -S options of usage_text included, is passed over
// here without effect.
Arguments scan_arguments(const std::vector<std::string>& args) {
    Arguments a;
    for (const auto& arg : args) {
        std::string lower = arg;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        // The test runs on the lower-cased copy, so "SONG.MP3" counts, but the spelling as typed
        // is what gets stored; with several media arguments the last one that fits wins.
        if (is_song(lower) || is_playlist(lower)) {
            // A name of exactly 999 characters is kept; 1000 sets refused_long_name and leaves any
            // earlier startup_file in place.
            if (arg.size() > startup_file_limit)
                a.refused_long_name = true;
            else
                a.startup_file = arg;
        } else if (arg == "-D") {
            a.debug_trace = 1;
        } else if (arg == "-R") {
            a.repeat = true;
        } else if (arg == "-F") {
            a.shuffle = true;
        }
    }
    return a;
}

const char* usage_text() {
    return "Quavern 1.0 - Napster client and MP3 jukebox\n"
           "Quavern [options] [song.mp*|playlist.m3u|playlist.qpl]\n"
           "Options:\n"
           "-s display  X display to use (as DISPLAY, e.g. :1)\n"
           "-x x        Initial x position\n"
           "-y y        Initial y position\n"
           "-h h        Initial h dimension\n"
           "-w w        Initial w dimension\n"
           "-S i|m|n    Initial window state: i=iconified, m=maximized, n=normal\n"
           "-R          Repeat\n"
           "-F          Shuffle\n"
           "--help      Show this text and exit\n"
           "--version   Show the name and version and exit\n"
           "Examples:\n"
           "quavern -s:1\n"
           "quavern -x10 -y10 -h200 -w300\n";
}

// Returns 255 before anything else is set up when HOME is unset or empty, or when neither the
// configured nor the default character set can be set.
int init_application(App& app, const std::vector<std::string>& args) {
    Arguments a = scan_arguments(args);
    if (a.refused_long_name) say("Ignoring a file name longer than 999 characters !\n");
    app.debug_trace = a.debug_trace;
    app.repeat = a.repeat;
    app.shuffle = a.shuffle;
    app.startup_file = a.startup_file;
    app.nap = Nap{};

    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        say("Unable to find your home directory !\n");
        return 255;
    }
    app.home_dir = home;
    ::umask(066);
    // Seeds rand with the clock's seconds; the shuffled first track in setup_after_show draws from
    // it.
    std::srand(unsigned(app.clock->now()));

    load_settings(app);
    load_extra_settings(app);
    // Migration runs after both loads and before the empty paths are refilled, so the refill sees
    // the migrated settings.
    migrate_settings(app.settings, app.settings.upgrade_level);
    refill_empty_paths(app.settings, app.home_dir);

    if (app.settings.autostart) set_launcher_entry(app, true);

    std::string charset = field_text(app.settings.charset);
    if (set_charset(app, charset) < 0) {
        std::printf("Unable to set %s translation charset !\n", charset.c_str());
        std::fflush(stdout);
        // Falls back once: if the configured set already was the default, or the default fails
        // too, start-up ends with 255; otherwise the default replaces it in the settings.
        if (charset == default_charset || set_charset(app, default_charset) < 0) return 255;
        set_field(app.settings.charset, default_charset);
    }

    // Only tried while the internal player is chosen; a failed load prints the notice and start-up
    // goes on.
    if (!app.settings.external_player && load_media_plugin(app) < 0)
        say("Unable to load plugin mpegaudio_noph.so, using external player !\n");

    // Ignoring SIGPIPE makes a write to a closed socket return an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGURG, SIG_IGN);
    std::signal(SIGPOLL, SIG_IGN);

    register_handlers(app);
    return 0;
}

static void setup_before_show(App& app) {
    Settings& s = app.settings;
    View& view = *app.view;
    // A zero saved width means no area was ever saved, so the window keeps its default place.
    if (s.save_window_area && s.window_size[0] != 0)
        app.window = {s.window_pos[0], s.window_pos[1], s.window_size[0], s.window_size[1], true};

    view.set_text("tx_server_host", to_display_charset(app, field_text(s.server_host)));
    view.set_value("ni_server_port", int(s.server_port));
    view.set_maximum("ni_search_max", 1000);
    view.set_text("tx_library_path", to_display_charset(app, field_text(s.library_path)));

    show_information_line(app);
    start_server_list(app);
    load_hotlist(app);
    load_ignore_list(app);
    start_share_index(app);
    if (s.autoload_transfers) load_transfer_list(app);
    // A file named on the command line takes the default playlist's place; setup_after_show loads
    // it instead.
    if (s.autoload_playlist && app.startup_file.empty())
        load_playlist_file(app, default_playlist(app));

    if (app.player.plugin) view.set_value("sl_player", player_volume(app));
    view.set_value("of_player_shuffle", app.shuffle ? 1 : 0);
    view.set_value("of_player_repeat", app.repeat ? 1 : 0);
}

static void setup_after_show(App& app) {
    Settings& s = app.settings;
    // The built-in lines are unscrambled only here, at the moment they are printed.
    console_printf(app, kind_status, "%s\n\n", unscramble_text(banner_lines[0]).c_str());
    console_printf(app, kind_banner, "%s\n\n", unscramble_text(banner_lines[1]).c_str());

    // Connects only when a user name and a password are both stored, judged by their first byte.
    if (s.autoconnect && s.user_name[0] && s.password[0])
        request_connect(app, field_text(s.server_host), int(s.server_port), int(s.server_type));

    const std::string& file = app.startup_file;
    if (file.empty()) return;
    // Tested as typed: the lower-cased test of the argument scan only chose the argument.
    if (is_song(file))
        add_playlist_file(app, file);
    else if (is_playlist(file))
        load_playlist_file(app, file); // relative lines belong to the list's own folder
    // Counted after the load, so a list that loads no entries, or a name matching neither pattern,
    // leaves the player alone.
    int count = int(app.playlist.entries.size());
    if (count == 0) return;
    app.view->switch_pane(pane_player);
    refresh_playlist_view(app);
    // Tracks are numbered from 1: with shuffle and 5 entries the first track is rand() % 5 + 1,
    // one of 1 to 5; a single entry always plays as track 1.
    play_track(app, app.shuffle && count > 1 ? std::rand() % count + 1 : 1);
}

void main_window_setup(App& app, int reason) {
    if (reason == 1) setup_before_show(app);
    if (reason == 2) setup_after_show(app);
}

void main_window_closed(App& app) {
    Settings& s = app.settings;
    app.closing = true;
    // Everything that runs in the background stops, and the connection closes, before anything is
    // saved.
    library_stop_scan(app); // its open folders go now, not when the walk would have ended
    stop_share_index(app);
    cancel_open_transfers(app);
    disconnect(app);
    // The window wrote its current place here; without a window (w 0) the saved one stays.
    if (s.save_window_area && app.window.w > 0) {
        // app.window holds ints while the settings hold 16-bit fields; clamping keeps a width of
        // 70000 at 65535 and an x of -40000 at -32768 instead of letting them wrap.
        auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
        s.window_pos[0] = std::int16_t(clamp(app.window.x, -32768, 32767));
        s.window_pos[1] = std::int16_t(clamp(app.window.y, -32768, 32767));
        s.window_size[0] = std::uint16_t(clamp(app.window.w, 0, 65535));
        s.window_size[1] = std::uint16_t(clamp(app.window.h, 0, 65535));
    }
    save_settings(app);
    save_hotlist(app);
    if (s.autoload_transfers) save_transfer_list(app);
    if (s.autoload_playlist) save_playlist_file(app, default_playlist(app));
    // The plugin and the external player go last, after the playlist has been saved.
    unload_media_plugin(app);
    stop_external_player(app);
}

// Called from init_application once the settings and the character set are in place.
void register_handlers(App& app) {
    register_connection_handlers(app);
    register_search_handlers(app);
    register_hotlist_handlers(app);
    register_transfer_handlers(app);
    register_library_handlers(app);
    register_playlist_handlers(app);
    register_player_handlers(app);
    register_server_list_handlers(app);
    register_update_check(app);
    register_chat(app);

    app.hooks.play_sound = [](App& a, int n) { play_sound_event(a, n); };
    app.hooks.play_file_alone = [](App& a, const std::string& p) { play_file_alone(a, p); };
    app.hooks.run_command = [](App& a, const std::string& line) { run_command(a, line); };
    app.hooks.mpeg_facts = mpeg_facts;
    app.hooks.mpeg_walk = start_mpeg_walk;
    register_console_handlers(app);
    register_main_menus(app);
    register_preferences(app);
}

} // namespace quavern
