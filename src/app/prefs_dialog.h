#pragma once
// The preferences dialog dl_prefs: the one editor of the settings.
namespace quavern {

struct App;

// 1 opens it over the blocked main window, filled from the settings; 2 refills it;
// 0 takes it away and frees the main window.
void open_preferences(App& app, int mode);
// Its buttons, its close request, and app.hooks.open_preferences.
void register_preferences(App& app);

} // namespace quavern
