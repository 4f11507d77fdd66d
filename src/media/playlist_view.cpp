/*
 * Rebuilds the ls_player rows from the play list, one numbered row per entry, and sets the totals
 * line. While the player is not stopped, it also shows the current track number and selects that
 * track's row.
 */
#include <cstdio>

#include "core/app.h"
#include "media/media_rows.h"
#include "media/playlist.h"

namespace quavern {

namespace {

// The player's stopped state; a player that never started reads 0.
bool player_is_stopped(const App& app) {
    int s = app.player.status.load();
    return s == 0 || s == player_status::stopped;
}

} // namespace

void refresh_playlist_view(App& app) {
    auto& list = app.playlist;
    View& view = *app.view;
    view.list_clear("ls_player");
    // Totals add whole seconds per entry, so fractions of a second are dropped.
    double bytes = 0;
    std::int64_t seconds = 0;
    int n = 0;
    for (auto& e : list.entries) {
        ++n;
        MediaFacts facts{e->version,   e->mpeg25,           e->layer, e->mode, e->bitrate,
                         e->frequency, e->length_ms / 1000, e->vbr};
        bool full = e->bitrate != 0 && e->frequency != 0 && e->length_ms != 0;
        view.list_insert("ls_player", n - 1,
                         std::to_string(n) + "\t" +
                             media_columns(app, base_name(e->path), e->size, facts, full));
        bytes += double(e->size);
        seconds += e->length_ms / 1000;
    }
    view.set_text("lb_player",
                  list.entries.empty() ? std::string() : media_totals(n, bytes, seconds));
    // While stopped, current and lb_player_pnum are left untouched.
    if (player_is_stopped(app)) return;
    // A current past the end becomes 0, for example 5 after the list shrank to 3.
    if (list.entries.empty() || list.current > n) list.current = 0;
    char line[64];
    std::snprintf(line, sizeof line, "N:%9d / %d", list.current, n);
    view.set_text("lb_player_pnum", line);
    // current is 1-based, while list rows are 0-based.
    if (list.current >= 1 && list.current <= n) view.list_select("ls_player", list.current - 1);
}

} // namespace quavern
