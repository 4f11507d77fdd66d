/*
 * Routes UI events to handlers registered by widget name, runs the toolkit's event processing
 * under a nesting counter, throttles those rounds to one per event slice, forwards sounds through
 * an optional hook, and builds paths under the user's home directory.
 */
#include "core/app.h"

namespace quavern {

void handle_event(App& app, const UiEvent& event) {
    auto it = app.handlers.find(event.widget);
    if (it != app.handlers.end()) it->second(app, event);
}

void on(App& app, const std::string& widget, UiHandler handler) {
    // A later registration under the same name replaces the earlier handler.
    app.handlers[widget] = std::move(handler);
}

void process_events_guarded(App& app) {
    // Counted, not set and cleared: an inner call must leave an outer one's guard in place.
    ++app.pump.in_pump_events;
    app.view->process_events();
    --app.pump.in_pump_events;
}

bool process_events_when_due(App& app, long long& mark_ns) {
    if (!interval_due(app.clock->now_ns(), mark_ns, event_slice_ns)) return false;
    process_events_guarded(app);
    // The mark is taken after the round, so a slow round does not eat the next slice: a round that
    // is due at 25 ms and ends at 35 ms makes the next one due at 55 ms.
    mark_ns = app.clock->now_ns();
    return true;
}

void play_sound(App& app, int number) {
    if (app.hooks.play_sound) app.hooks.play_sound(app, number);
}

std::string user_dir(const App& app) {
    return app.home_dir + "/.ph/quavern";
}

std::string user_file(const App& app, const std::string& name) {
    return user_dir(app) + "/" + name;
}

} // namespace quavern
