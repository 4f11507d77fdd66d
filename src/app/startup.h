#pragma once
// Start-up, the main window's set-up before and after it shows, and the orderly close.
#include <string>
#include <vector>

namespace quavern {

struct App;

inline constexpr std::size_t startup_file_limit = 999;

struct Arguments {
    int debug_trace = 0;
    bool repeat = false;
    bool shuffle = false;
    std::string startup_file;
    bool refused_long_name = false; // a media argument longer than startup_file_limit
};

Arguments scan_arguments(const std::vector<std::string>& args); // args without the program name
const char* usage_text();

// Returns 0, or the exit status after printing why start-up cannot go on.
int init_application(App& app, const std::vector<std::string>& args);
// Reason 1 before the window shows: afterwards app.window says where to put it (when
// apply is set). Reason 2 after it shows.
void main_window_setup(App& app, int reason);
// The window writes its current place into app.window first. Saves everything; the
// caller then exits 0.
void main_window_closed(App& app);
void register_handlers(App& app); // every module's widget and menu handlers, and the hooks

} // namespace quavern
