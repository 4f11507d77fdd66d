#pragma once
// A window on every workspace (virtual desktop) of an X11 window manager, by the EWMH hints:
// _NET_WM_DESKTOP 0xFFFFFFFF and the sticky state. Plain xcb, so it can be tried on any
// X connection.
#include <cstdint>

struct xcb_connection_t;

namespace quavern::ui {

inline constexpr std::uint32_t all_desktops = 0xFFFFFFFF;

// on: every workspace; off: back to the current one only. Sets the window's property (read
// by a manager when it maps the window) and asks the manager through the root window (for a
// window already shown); without a manager the property is all there is.
void x11_set_on_all_desktops(xcb_connection_t* c, std::uint32_t window, bool on);

// The window's _NET_WM_DESKTOP, or -1 when it has none.
long long x11_window_desktop(xcb_connection_t* c, std::uint32_t window);

} // namespace quavern::ui
