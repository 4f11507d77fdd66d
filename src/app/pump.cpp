#include "app/pump.h"

#include "core/app.h"
#include "core/new_version.h"
#include "media/library.h"
#include "media/player.h"
#include "net/connection.h"
#include "transfer/shared_index.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// Runs one step unless it is already under way further up the stack.
template <class Work> void run_step(App& app, unsigned step, Work&& work) {
    if (app.pump.busy & step) return;
    app.pump.busy |= step;
    work();
    app.pump.busy &= ~step;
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
    // A step handing events to the toolkit goes on right after, so runs meanwhile wait for
    // it. A modal dialog or an HTTP exchange begun there waits on the user or the network
    // instead: its loop's runs serve every step but those under way.
    if (app.pump.in_pump_events && !app.view->modal_open() && app.pump.long_waits == 0) return;
    long long now = app.clock->now_ns();
    bool redraw = interval_due(now, app.pump.redraw_mark_ns, redraw_interval_ns);
    bool poll = interval_due(now, app.pump.player_mark_ns, player_interval_ns);
    run_step(app, step_player, [&] { player_step(app, poll); });
    run_step(app, step_update_check, [&] { run_update_check_when_due(app); });
    if (app.pump.busy & step_connection) {
        // The step is under way further up (a prompt opened between two frames): bytes that
        // come meanwhile would wake every run until it reads them. It arms the socket again
        // when it does.
        if (app.nap.socket > 0) app.view->disarm_input(app.nap.socket);
    } else {
        run_step(app, step_connection, [&] { connection_step(app); });
    }
    run_step(app, step_transfers, [&] { run_transfers(app, redraw); });
    run_step(app, step_library, [&] { library_scan_step(app); });
    run_step(app, step_share, [&] { share_step(app); });
}

} // namespace quavern
