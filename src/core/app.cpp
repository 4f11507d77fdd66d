#include "core/app.h"

namespace quavern {

void handle_event(App& app, const UiEvent& event) {
    auto it = app.handlers.find(event.widget);
    if (it != app.handlers.end()) it->second(app, event);
}

void on(App& app, const std::string& widget, UiHandler handler) {
    app.handlers[widget] = std::move(handler);
}

std::string user_dir(const App& app) { return app.home_dir + "/.ph/quavern"; }

std::string user_file(const App& app, const std::string& name) {
    return user_dir(app) + "/" + name;
}

}  // namespace quavern
