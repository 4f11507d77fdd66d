// "Follow console switching" as an X11 window manager sees it: the hints on a real X server
// (Xvfb), with this test standing in for the manager that receives the requests.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/program_fixture.h"
#include "support/fixture.h"
#include "support/required_tool.h"
#include "x11_desktops.h"

using namespace quavern;
using namespace quavern::test;
using namespace std::chrono_literals;

namespace {

// Interns the name, creating the atom if it does not exist yet, and returns XCB_ATOM_NONE when no
// reply comes. The reply is freed here.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// One client message as the manager connection sees it: its type atom, the target window and the
// first two 32-bit data words.
struct Request {
    xcb_atom_t type;
    std::uint32_t window, d0, d1;
};

// The client messages that reached the root window, as a manager receives them.
std::vector<Request> requests(xcb_connection_t* wm, std::size_t wanted) {
    // Polls at most 400 times and sleeps 5 ms whenever no event is waiting, so it gives up after
    // about 2 s and may return fewer than wanted. Callers check the count.
    std::vector<Request> seen;
    for (int i = 0; i < 400 && seen.size() < wanted; ++i) {
        xcb_generic_event_t* e = xcb_poll_for_event(wm);
        if (!e) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // Masking with 0x7F clears the bit that X sets on events delivered through SendEvent,
        // which is how these client messages arrive.
        if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            seen.push_back({m->type, m->window, m->data.data32[0], m->data.data32[1]});
        }
        std::free(e);
    }
    return seen;
}

} // namespace

TEST(X11Desktops, WindowOnEveryDesktopAndBackToTheCurrentOne) {
    // The test needs a real X server and does not run without Xvfb.
    QUAVERN_REQUIRE_TOOL("/usr/bin/Xvfb");
    TempDir dir;
    // -displayfd 1 makes Xvfb write its chosen display number to standard output, which goes to
    // the display file.
    ChildProcess server(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"}, {},
        dir.str() + "/display", dir.str() + "/err");
    ASSERT_TRUE(server.started());
    std::string number;
    // Waits up to 1000 × 10 ms for a whole line, because the file may be read before the number is
    // complete.
    for (int i = 0; i < 1000 && number.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
        number = read_bytes(dir.str() + "/display");
    }
    ASSERT_NE(number.find('\n'), std::string::npos) << read_bytes(dir.str() + "/err");
    std::string display = ":" + number.substr(0, number.find('\n'));

    // Two connections: one acts as the window manager and the other as the program that owns the
    // window.
    xcb_connection_t* wm = xcb_connect(display.c_str(), nullptr);
    xcb_connection_t* app = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(wm));
    ASSERT_FALSE(xcb_connection_has_error(app));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
    // Selecting substructure redirect on the root window is what makes requests sent to the root
    // reach the wm connection. Only one client can hold it, so the request is checked.
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    ASSERT_EQ(xcb_request_check(
                  wm, xcb_change_window_attributes_checked(wm, root, XCB_CW_EVENT_MASK, &redirect)),
              nullptr);

    xcb_window_t window = xcb_generate_id(app);
    xcb_create_window(app, XCB_COPY_FROM_PARENT, window, root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // A window that has no desktop property yet reads as -1.
    EXPECT_EQ(ui::x11_window_desktop(app, window), -1);

    const xcb_atom_t desktop = atom(wm, "_NET_WM_DESKTOP"), state = atom(wm, "_NET_WM_STATE"),
                     sticky = atom(wm, "_NET_WM_STATE_STICKY");
    // 0xFFFFFFFF is the EWMH value for a window shown on all desktops. The property is set
    // directly and also requested from the manager.
    ui::x11_set_on_all_desktops(app, window, true);
    EXPECT_EQ(ui::x11_window_desktop(app, window), 0xFFFFFFFFLL);
    // Expects the desktop request first and then the state request that adds the sticky flag.
    auto on = requests(wm, 2);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].type, desktop);
    EXPECT_EQ(on[0].window, window);
    EXPECT_EQ(on[0].d0, 0xFFFFFFFFu);
    EXPECT_EQ(on[1].type, state);
    EXPECT_EQ(on[1].d0, 1u); // add
    EXPECT_EQ(on[1].d1, sticky);

    // Off: back to the desktop the manager shows now.
    const std::uint32_t current = 2;
    // The manager publishes desktop 2 as the current one, so turning the option off has a known
    // desktop to return to.
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, atom(wm, "_NET_CURRENT_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &current);
    xcb_flush(wm);
    free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr)); // the change is in
    // The round trip just before this call makes sure the server has applied the current-desktop
    // change before the program reads it.
    ui::x11_set_on_all_desktops(app, window, false);
    EXPECT_EQ(ui::x11_window_desktop(app, window), 2);
    auto off = requests(wm, 2);
    ASSERT_EQ(off.size(), 2u);
    // The desktop request now names desktop 2.
    EXPECT_EQ(off[0].d0, 2u);
    EXPECT_EQ(off[1].d0, 0u); // remove
    EXPECT_EQ(off[1].d1, sticky);

    // The program's connection closes first, and the manager's connection goes last.
    xcb_disconnect(app);
    xcb_disconnect(wm);
}
