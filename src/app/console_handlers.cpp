/*
 * Handles the input lines of the console and of the message windows: Enter goes to enter_line,
 * arrow keys step through that area's input history, and Ctrl-click opens a web address found
 * under the click. enter_line converts the typed text from the display charset and replaces double
 * quotes. It then records the line in the area's history and either runs a slash command through
 * the run_command hook or, in a message window, sends the line to that window's user with message
 * 205 when online. The input is cleared afterwards only if its area still exists.
 */
#include "app/console_handlers.h"

#include "core/app.h"
#include "core/console.h"
#include "core/console_input.h"
#include "core/message_windows.h"
#include "core/spawn.h"
#include "core/text.h"
#include "net/wire.h"

namespace quavern {

namespace {

// The console uses its own history; any other area is a window slot, and an empty slot gives null.
InputHistory* history_of(App& app, int area) {
    if (area == console_area) return &app.console.history;
    MessageWindow* w = window_at(app, area);
    return w ? &w->history : nullptr;
}

void run_line(App& app, const std::string& line) {
    if (app.hooks.run_command) app.hooks.run_command(app, line);
}

void history_key(App& app, int area, int key) {
    InputHistory* history = history_of(app, area);
    if (!history) return;
    // Only key_up passes the current text to history_up; any other key steps down, and the input
    // is left as it is when no entry comes back.
    auto shown = key == key_up
                     ? history_up(*history, from_display_charset(app, app.view->input_text(area)))
                     : history_down(*history);
    if (shown) app.view->set_input_text(area, to_display_charset(app, *shown));
}

void open_clicked_address(const UiEvent& event) {
    // event.value is the click's place in the text; a negative one is clamped to 0.
    std::string address = find_address(event.text, std::size_t(std::max(0, event.value)));
    if (!address.empty()) open_with_desktop(address); // a failure to start is ignored
}

void input_line_event(App& app, int area, const UiEvent& event) {
    switch (event.kind) {
    case UiEvent::Activate:
        enter_line(app, area, app.view->input_text(area));
        break;
    case UiEvent::Key:
        history_key(app, area, event.value);
        break;
    case UiEvent::CtrlClick:
        // A Ctrl-click in the console's input line is ignored.
        if (area != console_area) open_clicked_address(event);
        break;
    default:
        break;
    }
}

} // namespace

void enter_line(App& app, int area, const std::string& typed) {
    std::string line = replace_double_quotes(from_display_charset(app, typed));
    InputHistory* history = history_of(app, area);
    // An empty line, or an area with no history because its window is gone, skips straight to the
    // clearing below.
    if (!line.empty() && history) {
        history_push(*history, line);
        if (line[0] == '/') {
            run_line(app, line);
        } else if (area != console_area) {
            // A non-null history here means the window at this slot exists, so the dereference is
            // backed by history_of.
            MessageWindow& w = *app.console.windows[area];
            if (online(app.nap)) {
                msgwin_printf(app, area, kind_own, "<%s> %s\n", app.settings.user_name,
                              line.c_str());
                send_message(app, 205, "%s %s", w.user.c_str(), line.c_str());
            } else {
                msgwin_printf(app, area, kind_error, "* You're not connected !\n");
            }
        }
    }
    // The command may have closed the window; only a live line is cleared.
    if (area == console_area || window_at(app, area)) app.view->set_input_text(area, "");
}

void register_console_handlers(App& app) {
    on(app, "mt_status_input",
       [](App& a, const UiEvent& e) { input_line_event(a, console_area, e); });
    // Message-window input events carry the window's slot in e.row.
    on(app, "mt_msg_input", [](App& a, const UiEvent& e) { input_line_event(a, e.row, e); });
    on(app, "mt_status", [](App&, const UiEvent& e) {
        if (e.kind == UiEvent::CtrlClick) open_clicked_address(e);
    });
    on(app, "mt_msg", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::CtrlClick) {
            open_clicked_address(e);
        } else if (e.kind == UiEvent::Gesture && e.button == 2 && e.clicks == 1) {
            // A single right click records which window's text the menu is about, or -1 when that
            // window is gone; the message menu reads this.
            a.console.menu_window = window_at(a, e.row) ? e.row : -1;
            a.view->popup_menu("mn_msg");
        }
    });
    on(app, "wn_msg", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Close) close_message_window(a, e.row);
    });
}

} // namespace quavern
