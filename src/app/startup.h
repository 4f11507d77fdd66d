#pragma once
// Start-up, the main window's set-up before and after it shows, and the orderly close.
#include <string>
#include <vector>

namespace quavern {

struct App;

struct Arguments {
    int debug_trace = 0;
    bool repeat = false;
    bool shuffle = false;
    std::string startup_file;
};

Arguments scan_arguments(const std::vector<std::string>& args);  // args without the program name
// Returns 0, or the exit status after printing why start-up cannot go on.
int init_application(App& app, const std::vector<std::string>& args);
void main_window_setup(App& app, int reason);  // 1 before the window shows, 2 after
void main_window_closed(App& app);             // saves everything; the caller then exits 0
void register_handlers(App& app);              // every module's widget and menu handlers

}  // namespace quavern
