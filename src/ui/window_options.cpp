/*
 * Reads the window options out of the command-line arguments into a WindowOptions and applies them
 * to the main window. parse_window_options keeps the defaults (-1 for a place, 0 for a size, 'n'
 * for the state) for any value that is missing or is not a number within ±100000, so the later
 * steps treat those as "not given". apply_window_settings brings in the saved area and the
 * workspace flags, and show_window picks minimized, maximized or plain showing from the state
 * letter. store_window_area copies the window's current place and size back into a WindowArea.
 */
#include "window_options.h"

#include <cstdlib>

#include "core/app.h"
#include "core/settings.h"
#include "main_window.h"

namespace quavern::ui {

namespace {

// Accepts only a whole decimal number in -100000..100000 with nothing after it, since strtol's end
// pointer must reach the terminating zero: "12px" fails at 'p' and empty text fails too. On
// failure out keeps its earlier value, so "-x abc" leaves x at -1.
bool number(const std::string& text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < -100000 || v > 100000) return false;
    out = int(v);
    return true;
}

} // namespace

// Any argument starting with '-' and one of the six letters counts, so "-width" is taken as -w
// with the value "idth", which then fails as a number.
bool is_window_option(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-' &&
           std::string("sxywhS").find(arg[1]) != std::string::npos;
}

WindowOptions parse_window_options(const std::vector<std::string>& args) {
    WindowOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!is_window_option(a)) continue;
        std::string value = a.substr(2);
        // A bare option takes the next argument as its value and skips it: "-x 10" reads 10. A
        // bare option in last place keeps an empty value.
        if (value.empty() && i + 1 < args.size()) value = args[++i];
        switch (a[1]) {
        case 's':
            o.display = value;
            break;
        case 'x':
            number(value, o.x);
            break;
        case 'y':
            number(value, o.y);
            break;
        case 'w':
            number(value, o.width);
            break;
        case 'h':
            number(value, o.height);
            break;
        case 'S':
            // Only the single letters i, m or n change the state; any other value leaves the
            // earlier one.
            if (value == "i" || value == "m" || value == "n") o.state = value[0];
            break;
        }
    }
    return o;
}

void apply_window_options(MainWindow& window, const WindowOptions& o) {
    QRect r = window.geometry();
    if (o.width > 0) r.setWidth(o.width);
    if (o.height > 0) r.setHeight(o.height);
    window.resize(r.size());
    // A negative coordinate counts as not given, so only the given axis moves: "-x 50" alone keeps
    // the current y.
    if (o.x >= 0 || o.y >= 0) window.move(o.x >= 0 ? o.x : r.x(), o.y >= 0 ? o.y : r.y());
}

void apply_window_settings(MainWindow& window, const Settings& s) {
    // A saved width of zero marks that no area was saved, so the default geometry stays.
    if (s.save_window_area && s.window_size[0] != 0) {
        window.move(s.window_pos[0], s.window_pos[1]);
        window.resize(s.window_size[0], s.window_size[1]);
    }
    if (s.keep_in_front) window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Any nonzero follow_console puts the window on all workspaces.
    window.set_on_all_workspaces(s.follow_console != 0);
}

void show_window(MainWindow& window, const WindowOptions& o) {
    if (o.state == 'i')
        window.showMinimized();
    else if (o.state == 'm')
        window.showMaximized();
    else
        window.show();
}

void store_window_area(const MainWindow& window, WindowArea& area) {
    QPoint at = window.pos();
    QSize size = window.size();
    area.x = at.x();
    area.y = at.y();
    area.w = size.width();
    area.h = size.height();
}

} // namespace quavern::ui
