/*
 * Formats printf-style lines with a time stamp and appends them to the console, a message window
 * or any area with its own kept-byte counter. Each line is converted to the display charset and
 * coloured by its kind. Each counter records how many bytes its area holds, so write_area can drop
 * a block of old text before the total passes the limit.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/app.h"
#include "core/message_windows.h"
#include "core/text.h"

namespace quavern {

const std::uint32_t console_colours[16] = {
    0xFFFFFF, 0x000000, 0x00007F, 0x009000, 0xFF0000, 0x7F0000, 0x9F009F, 0xFF7F00,
    0xFFFF00, 0x00F800, 0x009090, 0x00FFFF, 0x0000FF, 0xFF00FF, 0x7F7F7F, 0xCFCFCF};

std::uint32_t colour_of_kind(int kind) {
    // Unlisted kinds fall through to the same colour as kind_error.
    switch (kind) {
    case 1:
        return console_colours[1];
    case kind_status:
        return console_colours[2];
    case kind_plain:
        return console_colours[1];
    case kind_transfer:
        return console_colours[12];
    case kind_error:
        return console_colours[4];
    case kind_banner:
        return console_colours[3];
    case kind_own:
        return console_colours[5];
    case kind_highlight: // a channel line that names the user
        return console_colours[6];
    default:
        return console_colours[4];
    }
}

namespace {

std::string format_line(App& app, const char* format, va_list args) {
    char buffer[5000];
    std::time_t now = app.clock->now();
    std::tm local{};
    localtime_r(&now, &local);
    // strftime returns the stamp's length (8 bytes for "[12:05] "), so the message starts right
    // after it. vsnprintf cuts a message that would overrun the 5000-byte buffer.
    std::size_t stamp = std::strftime(buffer, sizeof buffer, "[%H:%M] ", &local);
    std::vsnprintf(buffer + stamp, sizeof buffer - stamp, format, args);
    return buffer;
}

void write_area(App& app, int area, long& kept, int kind, const std::string& line) {
    // Old text goes in one block at a line boundary so the area never grows without bound.
    constexpr long limit = 20000, cut = 4000;
    std::string shown = to_display_charset(app, line);
    // With kept at 19,900 and a 200-byte line, the total of 20,100 passes 20,000. About 4,000
    // bytes are cut from the front before appending, and kept becomes 19,900 minus the bytes
    // actually removed, plus 200.
    if (kept + long(shown.size()) > limit) {
        long removed = long(app.view->area_remove_front(area, cut));
        // The view reports how much it removed. The counter stops at 0 if that is more than was
        // counted.
        kept = kept > removed ? kept - removed : 0;
    }
    app.view->area_append(area, shown, colour_of_kind(kind));
    kept += long(shown.size());
}

} // namespace

void console_printf(App& app, int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = format_line(app, format, args);
    va_end(args);
    write_area(app, console_area, app.console.kept, kind, line);
}

void msgwin_printf(App& app, int slot, int kind, const char* format, ...) {
    MessageWindow* w = window_at(app, slot);
    // A slot with no window drops the line without formatting it.
    if (!w) return;
    va_list args;
    va_start(args, format);
    std::string line = format_line(app, format, args);
    va_end(args);
    write_area(app, slot, w->kept, kind, line);
}

void area_printf(App& app, int area, long& kept, int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = format_line(app, format, args);
    va_end(args);
    write_area(app, area, kept, kind, line);
}

} // namespace quavern
