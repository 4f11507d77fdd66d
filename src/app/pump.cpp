#include "app/pump.h"

#include "core/app.h"
#include "media/player.h"
#include "net/connection.h"
#include "net/transfers.h"

namespace quavern {

void pump(App& app) {
    if (app.pump.in_pump_events) return;
    long long now = app.clock->now_ns();
    bool redraw = false, poll = false;
    if (now - app.pump.redraw_mark_ns >= 500'000'000) {
        app.pump.redraw_mark_ns = now;
        redraw = true;
    }
    if (now - app.pump.player_mark_ns >= 100'000'000) {
        app.pump.player_mark_ns = now;
        poll = true;
    }
    player_step(app, poll);
    connection_step(app);
    run_transfers(app, redraw);
}

}  // namespace quavern
