#include "app/pump.h"

#include "core/app.h"
#include "core/new_version.h"
#include "media/player.h"
#include "net/connection.h"
#include "net/transfers.h"

namespace quavern {

namespace {

// Due when the interval has passed, or when the clock went back behind the mark (the
// wall clock was set back): waiting for it to catch up would stall redraws for that long.
bool due(long long now, long long& mark, long long interval) {
    if (now - mark < interval && now >= mark) return false;
    mark = now;
    return true;
}

} // namespace

void run_update_check_when_due(App& app) {
    Settings& s = app.settings;
    if (!app.hooks.check_for_update) return;
    if (!online(app.nap) || s.proxy_mode != 0 || !s.update_check) return;
    long long now = app.clock->now();
    if (now - (long long)s.last_update_check <= update_check_interval_s) return;
    // Recorded before the check so a failing one waits another week as well.
    s.last_update_check = std::uint32_t(now);
    if (app.hooks.check_for_update(app) == 1) ask_new_version(app);
    save_settings(app);
}

void pump(App& app) {
    if (app.pump.in_pump_events) return;
    long long now = app.clock->now_ns();
    bool redraw = due(now, app.pump.redraw_mark_ns, redraw_interval_ns);
    bool poll = due(now, app.pump.player_mark_ns, player_interval_ns);
    player_step(app, poll);
    run_update_check_when_due(app);
    connection_step(app);
    run_transfers(app, redraw);
}

} // namespace quavern
