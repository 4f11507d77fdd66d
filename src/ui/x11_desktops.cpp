/*
 * Puts an X11 window on every virtual desktop, or back on the current one, through the EWMH hints
 * using plain xcb requests. x11_set_on_all_desktops finds the window's root, interns the atoms by
 * name and reads the root's current desktop. It then writes the window's own desktop property and
 * sends the window manager two client messages through the root: one for the desktop and one to
 * add or remove the sticky state. Each helper frees its reply and falls back to a none value or -1
 * when the server gives no reply.
 */
#include "x11_desktops.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quavern::ui {

namespace {

// only_if_exists is 0, so the server creates the atom if it is missing; a failed reply gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A 32-bit CARDINAL property, or -1.
long long cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    // Asks for one 32-bit unit from offset 0; a missing property, one of another type or a shorter
    // value leaves -1.
    auto cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    long long value = -1;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        std::uint32_t v;
        // The first four bytes are read as an unsigned value, so the all-desktops value comes back
        // as 4294967295 and not as -1.
        std::memcpy(&v, xcb_get_property_value(reply), 4);
        value = v;
    }
    std::free(reply);
    return value;
}

// The tree query gives the root of the window's screen; XCB_WINDOW_NONE on failure stops the
// caller before any change.
xcb_window_t root_of(xcb_connection_t* c, xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return root;
}

// A request to the window manager, as the EWMH asks for it: to the root window, for whoever
// manages the screen.
void tell_manager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                  std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    // propagate is off and the substructure masks are set, so the event goes to the clients that
    // select these masks on the root, which is where the window manager listens.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void x11_set_on_all_desktops(xcb_connection_t* c, std::uint32_t window, bool on) {
    xcb_window_t root = root_of(c, window);
    if (root == XCB_WINDOW_NONE) return;
    xcb_atom_t desktop_atom = atom(c, "_NET_WM_DESKTOP");
    xcb_atom_t state = atom(c, "_NET_WM_STATE");
    xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    long long current = cardinal(c, root, atom(c, "_NET_CURRENT_DESKTOP"));
    // When turning off, a current desktop that is missing or unreadable (-1) falls back to desktop
    // 0.
    std::uint32_t desktop = on ? all_desktops : std::uint32_t(current > 0 ? current : 0);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop_atom, XCB_ATOM_CARDINAL, 32, 1,
                        &desktop);
    const std::uint32_t from_application = 1;
    // The second data word, 1, is the EWMH source indication for a normal application.
    tell_manager(c, root, window, desktop_atom, desktop, from_application, 0, 0);
    const std::uint32_t remove = 0, add = 1;
    // For _NET_WM_STATE the first word is the action (0 remove, 1 add), the second is the state
    // atom and the fourth is the source indication.
    tell_manager(c, root, window, state, on ? add : remove, sticky, 0, from_application);
    // Flushes so that the queued requests reach the server now.
    xcb_flush(c);
}

// Gives -1 without the property, otherwise the desktop index, or 4294967295 for all desktops.
long long x11_window_desktop(xcb_connection_t* c, std::uint32_t window) {
    return cardinal(c, window, atom(c, "_NET_WM_DESKTOP"));
}

} // namespace quavern::ui
