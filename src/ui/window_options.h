#pragma once
// The window options of the command line (-x -y -w -h -S -s) and the saved window area.
#include <string>
#include <vector>

namespace quavern {
struct Settings;
struct WindowArea;
} // namespace quavern

namespace quavern::ui {

class MainWindow;

struct WindowOptions {
    int x = -1, y = -1, width = 0, height = 0; // -1 / 0: not given
    char state = 'n';                          // i iconified, m maximized, n normal
    std::string display;
};

// "-s", "-x", "-y", "-w", "-h" or "-S", with or without its value joined to it.
bool is_window_option(const std::string& arg);
// Reads "-x10" and "-x 10" forms; anything else is left to the program's own scan.
WindowOptions parse_window_options(const std::vector<std::string>& args);
void apply_window_options(MainWindow& window, const WindowOptions& options);
// The saved area (when kept) and the always-in-front state.
void apply_window_settings(MainWindow& window, const Settings& settings);
void show_window(MainWindow& window, const WindowOptions& options);
// The window's current place, which closing then saves when the settings keep it.
void store_window_area(const MainWindow& window, WindowArea& area);

} // namespace quavern::ui
