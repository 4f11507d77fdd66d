// Starting tracks, the pump's step, and the player's display lines.
#include "media/player.h"

#include <cstdio>
#include <cstdlib>

#include "core/app.h"
#include "core/spawn.h"
#include "core/text.h"
#include "media/player_internal.h"
#include "media/playlist.h"

namespace quavern {

namespace {

// Used when the settings name no player program.
constexpr char default_player[] = "/usr/bin/mpg123";

// Text after the last '/', or the whole path when there is none.
std::string file_name(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int count_of(const App& app) {
    return int(app.playlist.entries.size());
}

bool paused_or_playing(const App& app) {
    int s = app.player.status;
    return s == player_status::paused || s == player_status::playing;
}

// Output longer than 127 characters is cut by snprintf.
std::string format(const char* fmt, auto... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

void start_external(App& app, const std::string& path) {
    std::string program = app.settings.player_path;
    if (program.empty()) program = default_player;
    std::string name = file_name(program);
    std::vector<std::string> argv{name};
    // argv[0] is the program's base name, which is also how phplay is recognised to get -u before
    // the path.
    if (name == "phplay") argv.push_back("-u");
    argv.push_back(path);
    // One song at a time: the player of the previous track would otherwise play on.
    stop_external_player(app);
    // A failure is not reported: nothing to tell.
    spawn_detached_as(program, argv, &app.player.external_pid);
}

} // namespace

// current is 1-based; a stopped player leaves the line blank.
void show_track_number(App& app) {
    std::string line;
    if (app.player.status != player_status::stopped)
        line = format("N:%9d / %d", app.playlist.current, count_of(app));
    app.view->set_text("lb_player_pnum", line);
}

// With current 0 the line covers the player's track alone. Otherwise each entry's length is cut to
// whole seconds and summed; entries before the current one plus the position make elapsed. Lengths
// 200, 180 and 240 s, current 2, position 30,000 ms give T:  0:03:50 /   0:10:20.
void show_total_time(App& app) {
    std::string line;
    if (paused_or_playing(app)) {
        const auto& entries = app.playlist.entries;
        int position = app.player.position_ms;
        int current = app.playlist.current;
        int elapsed = 0, total = 0;
        if (current == 0) {
            elapsed = position / 1000;
            total = app.player.track_length_ms / 1000;
        } else {
            for (int i = 0; i < int(entries.size()); ++i) {
                int seconds = entries[i]->length_ms / 1000;
                total += seconds;
                if (i < current - 1) elapsed += seconds;
            }
            elapsed += position / 1000;
        }
        line = format("T:%3d:%02d:%02d / %3d:%02d:%02d", elapsed / 3600, elapsed % 3600 / 60,
                      elapsed % 60, total / 3600, total % 3600 / 60, total % 60);
    }
    app.view->set_text("lb_player_ptime", line);
}

// Nothing changes while seeking, progress bar included. The bar runs 0 to 100000: 60,000 of
// 240,000 ms gives 25000; length 0 leaves it unchanged.
void show_time(App& app) {
    if (app.player.seeking) return;
    int position = app.player.position_ms;
    int length = app.player.track_length_ms;
    std::string line;
    if (paused_or_playing(app))
        line = format("C:%6d:%02d / %6d:%02d", position / 60000, position / 1000 % 60,
                      length / 60000, length / 1000 % 60);
    app.view->set_text("lb_player_time", line);
    if (length != 0)
        app.view->set_value("pr_player", int(double(position) / double(length) * 100000));
}

// Returns 1 to count; with two or more tracks it draws again until the number differs from
// current.
int random_track(App& app) {
    int count = count_of(app);
    if (count <= 1) return 1;
    int r;
    do
        r = std::rand() % count + 1;
    while (r == app.playlist.current);
    return r;
}

// Out-of-range numbers do nothing. Without the media plugin only the external player starts and
// the status is untouched. Otherwise a running track is stopped, the state reset with the entry's
// length, and advance set so this track's end moves on.
void play_track(App& app, int number) {
    if (number < 1 || number > count_of(app)) return;
    const PlayListEntry& entry = *app.playlist.entries[number - 1];
    app.view->set_text("tx_player_file", to_display_charset(app, file_name(entry.path)));
    app.view->set_text("tx_player_artist", to_display_charset(app, entry.artist));
    app.view->set_text("tx_player_title", to_display_charset(app, entry.title));
    app.view->list_select("ls_player", number - 1);

    if (!media_plugin(app)) {
        start_external(app, entry.path);
        app.playlist.current = number;
        return;
    }
    PlayerState& p = app.player;
    if (p.status != player_status::stopped) issue_command(app, mv_stop);
    p.status = player_status::starting;
    app.playlist.current = number;
    p.refresh = player_refresh::none;
    p.position_ms = 0;
    p.track_length_ms = entry.length_ms;
    p.duration_ms = 0;
    p.seeking = false;
    p.song_ended = false;
    p.advance = true;
    std::string url = "file://" + entry.path;
    MvParams params{};
    params.value = 1;
    issue_command(app, mv_open, &params, url.c_str());
    issue_command(app, mv_play);
}

void stop_external_player(App& app) {
    terminate_child(app.player.external_pid);
    app.player.external_pid = 0;
}

// add_playlist_file returns a 0-based index, negative on failure; play_track takes it 1-based.
void play_file_alone(App& app, const std::string& path) {
    app.playlist.entries.clear();
    int index = add_playlist_file(app, path);
    refresh_playlist_view(app); // emptied even when the file could not be added
    if (index >= 0) play_track(app, index + 1);
}

// exchange takes and clears the refresh request at once, so each is handled once; times are
// redrawn only when the position moved since last shown. End handling runs once per song_ended,
// which it clears.
void player_step(App& app, bool poll) {
    PlayerState& p = app.player;
    if (p.status == player_status::playing) {
        int refresh = p.refresh.exchange(player_refresh::none);
        if (refresh != player_refresh::none) {
            if (refresh == player_refresh::restart) show_track_number(app);
            int position = p.position_ms;
            if (position != p.shown_position_ms) {
                show_total_time(app);
                show_time(app);
                p.shown_position_ms = position;
            }
        }
        if (poll) issue_command(app, mv_poll);
    }
    if (p.status != player_status::stopped || !p.song_ended) return;

    show_track_number(app);
    show_total_time(app);
    show_time(app);
    app.view->set_value("pr_player", 0);
    p.song_ended = false;
    if (!p.advance) {
        app.playlist.current = 0;
        return;
    }
    int count = count_of(app);
    int current = app.playlist.current;
    int next = 0;
    // Shuffle first, then the next in order, then with repeat back to 1; else current becomes 0.
    // Three tracks at current 3 go to 1 with repeat and stop without it; shuffle with one track
    // replays it.
    if (app.shuffle && count > 0)
        next = random_track(app);
    else if (current != 0 && current + 1 <= count)
        next = current + 1;
    else if (app.repeat && count > 0)
        next = 1;
    if (next)
        play_track(app, next);
    else
        app.playlist.current = 0;
}

} // namespace quavern
