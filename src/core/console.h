#pragma once
// The console log and the message windows' output areas.
#include <cstdint>

namespace quavern {

struct App;

enum LineKind {
    kind_status = 2,
    kind_plain = 3,
    kind_transfer = 4,
    kind_error = 5,
    kind_banner = 6,
    kind_own = 7,
    kind_highlight = 8
};

// The 16 console colours, set at start-up.
extern const std::uint32_t console_colours[16];
std::uint32_t colour_of_kind(int kind);

// One "[%H:%M] "-stamped line in the kind's colour. Texts are in the configured charset.
void console_printf(App& app, int kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void msgwin_printf(App& app, int slot, int kind, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same into any area that keeps its own kept-text counter (a channel window's).
void area_printf(App& app, int area, long& kept, int kind, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

} // namespace quavern
