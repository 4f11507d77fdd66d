// The player pane's buttons, position gauge, volume slider and on/off buttons.
#include <cstdio>

#include "core/app.h"
#include "media/player.h"
#include "media/player_internal.h"

namespace quavern {

namespace {

// Gauge values run from 0 to gauge_range as a share of the track length, so 50000 is the middle of
// any track.
constexpr int gauge_range = 100000;
// Back and Forward jump by 10 s, and Previous restarts the current track once more than this has
// played.
constexpr int skip_ms = 10000;

int count_of(const App& app) {
    return int(app.playlist.entries.size());
}

int status_of(const App& app) {
    return app.player.status;
}

bool paused_or_playing(const App& app) {
    return status_of(app) == player_status::paused || status_of(app) == player_status::playing;
}

// Turns a time in ms into a gauge value: a length of 200000 and a target of 50000 give 25000. A
// zero length returns before the division.
void seek_ms(App& app, int target) {
    int length = app.player.track_length_ms;
    if (length == 0) return;
    seek_to_gauge(app, int(double(target) / double(length) * gauge_range));
}

void on_stop(App& app) {
    // The external player is ended before the stopped check, because the status tested there is
    // the one the plug-in reports.
    stop_external_player(app);
    if (status_of(app) == player_status::stopped) return;
    app.player.advance = false;
    issue_command(app, mv_stop);
}

void on_play(App& app) {
    // A paused track resumes, a playing one is left alone, and when stopped with a non-empty list
    // play starts at track 1 (a random track while shuffling).
    int s = status_of(app);
    if (s == player_status::paused) {
        issue_command(app, mv_play);
    } else if (s == player_status::stopped && count_of(app) > 0) {
        play_track(app, app.shuffle ? random_track(app) : 1);
    }
}

void on_pause(App& app) {
    if (status_of(app) == player_status::playing)
        issue_command(app, mv_pause);
    else if (status_of(app) == player_status::paused)
        issue_command(app, mv_play);
}

void on_back(App& app) {
    // This acts only after the first 10 s, so the target never falls below 0: at 25000 it seeks to
    // 15000, and at 8000 it does nothing.
    if (paused_or_playing(app) && app.player.position_ms > skip_ms)
        seek_ms(app, app.player.position_ms - skip_ms);
}

void on_forward(App& app) {
    // This acts only while at least 10 s remain before the track's end.
    if (paused_or_playing(app) && app.player.position_ms + skip_ms < app.player.track_length_ms)
        seek_ms(app, app.player.position_ms + skip_ms);
}

// Previous and Next act only while a track plays through the plug-in; an external player
// cannot be asked, so there they always act.
bool may_step(App& app) {
    return !media_plugin(app) || status_of(app) == player_status::playing;
}

void on_previous(App& app) {
    if (!may_step(app)) return;
    int count = count_of(app);
    int current = app.playlist.current;
    // After 10 s the current track restarts; earlier it steps back one. current is 1-based (0 for
    // none), and the upper bound skips a current that lies beyond the list.
    if (app.player.position_ms > skip_ms)
        seek_to_gauge(app, 0);
    else if (app.shuffle && count > 0)
        play_track(app, random_track(app));
    else if (current > 1 && current - 1 <= count)
        play_track(app, current - 1);
    else if (app.repeat && count > 0)
        play_track(app, 1);
}

void on_next(App& app) {
    if (!may_step(app)) return;
    int count = count_of(app);
    int current = app.playlist.current;
    // With current 0 the step forward is skipped. After the last track play wraps to track 1 only
    // with repeat on: current 3 of 3 plays track 1 with repeat and does nothing without it.
    if (app.shuffle && count > 0)
        play_track(app, random_track(app));
    else if (current != 0 && current + 1 <= count)
        play_track(app, current + 1);
    else if (app.repeat && count > 0)
        play_track(app, 1);
}

void on_gauge_drag(App& app, int value) {
    // The drag is marked even when no seek can follow; seek_to_gauge clears the mark on release.
    app.player.seeking = true;
    int length = app.player.track_length_ms;
    if (!paused_or_playing(app) || length == 0) return;
    int target = int(double(value) / gauge_range * length);
    char line[64];
    // This only previews the target as minutes:seconds: value 50000 on a 250000 ms track shows
    // 2:05. No seek is issued.
    std::snprintf(line, sizeof line, "C:%6d:%02d / %6d:%02d", target / 60000, target / 1000 % 60,
                  length / 60000, length / 1000 % 60);
    app.view->set_text("lb_player_time", line);
}

void on_volume(App& app, int value) {
    MediaPlugin* plugin = media_plugin(app);
    if (!plugin) return;
    MvParams params{};
    // The current settings are copied and only the volume word is changed; the stored settings are
    // not modified here.
    params.settings = plugin->control.settings;
    params.settings.words[mv_volume_word] = value;
    issue_command(app, mv_volume, &params);
}

void on_mute(App& app, bool on) {
    // The mute state is recorded even without a plug-in.
    app.player.muted = on;
    if (!media_plugin(app)) return;
    MvParams params{};
    params.value = on ? 1 : 0;
    issue_command(app, mv_mute, &params);
}

} // namespace

void seek_to_gauge(App& app, int value) {
    PlayerState& p = app.player;
    p.seeking = false;
    int length = p.track_length_ms;
    // With nothing to seek, the gauge snaps back to 0.
    if (!paused_or_playing(app) || length == 0) {
        app.view->set_value("pr_player", 0);
        return;
    }
    MvParams params{};
    // The command's target is scaled by the plug-in's reported duration, while the shown position
    // is scaled by the track's own length.
    params.seek_target = std::uint32_t(double(value) / gauge_range * p.duration_ms);
    params.value = 0;
    issue_command(app, mv_seek, &params);
    p.position_ms = int(double(value) / gauge_range * length);
    // While paused, the time labels are redrawn here at once.
    if (status_of(app) == player_status::paused) {
        show_total_time(app);
        show_time(app);
    }
}

void register_player_handlers(App& app) {
    auto button = [&app](const char* name, void (*action)(App&)) {
        on(app, name, [action](App& a, const UiEvent&) { action(a); });
    };
    button("bt_player_stop", on_stop);
    button("bt_player_play", on_play);
    button("bt_player_pause", on_pause);
    button("bt_player_back", on_back);
    button("bt_player_forward", on_forward);
    button("bt_player_prev", on_previous);
    button("bt_player_next", on_next);
    on(app, "pr_player", [](App& a, const UiEvent& e) {
        // Release seeks, while Press and Change only preview the time.
        if (e.kind == UiEvent::Release)
            seek_to_gauge(a, e.value);
        else if (e.kind == UiEvent::Change || e.kind == UiEvent::Press)
            on_gauge_drag(a, e.value);
    });
    on(app, "sl_player", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Change || e.kind == UiEvent::Release) on_volume(a, e.value);
    });
    on(app, "of_player_repeat", [](App& a, const UiEvent& e) { a.repeat = e.value != 0; });
    on(app, "of_player_shuffle", [](App& a, const UiEvent& e) { a.shuffle = e.value != 0; });
    on(app, "of_player_mute", [](App& a, const UiEvent& e) { on_mute(a, e.value != 0); });
    // A hook that is already set is kept.
    if (!app.hooks.play_file_alone) app.hooks.play_file_alone = play_file_alone;
}

} // namespace quavern
