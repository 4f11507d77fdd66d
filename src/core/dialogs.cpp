/*
 * Lays out and runs the shared ask dialog and the message boxes, converting texts to the display
 * charset on the way to the view and back. It also keeps windows inside the screen area and fills
 * the About window from built-in texts that are unscrambled when shown.
 */
#include "core/dialogs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/app.h"
#include "core/text.h"

namespace quavern {

namespace {

// Stored scrambled, as the program's other built-in texts.
constexpr const char* home_page_scrambled =
    "57<7>2=756<5=4>0=5<1?0<556=6>2<5>6<1>5>1575772>0>4>4=0";
constexpr const char* version_scrambled = "605660566140=6=7=1>3>2<5:6";
constexpr const char* credit_scrambled =
    "?0=7<2<5=3>5=24063:09540<4=6<140>4=6<5=1=4<340>2<5>4>3>0<196405540=6>2<5>6<1>5:1";

std::optional<std::string> shown(const App& app, const std::optional<std::string>& text) {
    if (!text) return text;
    return to_display_charset(app, *text);
}

} // namespace

AskLayout ask_layout(const AskRequest& r, int pointer_x, int pointer_y) {
    AskLayout l;
    bool any_button = r.button1 || r.button2 || r.button3;
    // The full height of 92 loses each absent part's slot. A request with a message and buttons
    // but no field is 92 - 31 = 61 high.
    int height = 92 - (r.message ? 0 : 25) - (r.text ? 0 : 31) - (any_button ? 0 : 26);
    // The window is 300 wide and centred on the pointer, but never past the left or top edge. A
    // pointer at (100, 20) with height 61 gives x 0, y 0.
    l.window = {std::max(0, pointer_x - 150), std::max(0, pointer_y - height / 2), 300, height};
    int y = 5;
    if (r.message) l.message = {5, y, 290, 20}, y += 25;
    if (r.text) l.field = {5, y, 290, 26}, y += 31;
    if (r.button1) l.buttons[0] = {5, y, 60, 26};
    // Button 2 takes the right-hand slot when its only partner is button 1, and the middle slot
    // otherwise.
    if (r.button2) l.buttons[1] = {r.button1 && !r.button3 ? 235 : 120, y, 60, 26};
    if (r.button3) l.buttons[2] = {235, y, 60, 26};
    return l;
}

Rect keep_on_screen(const Rect& window, const Rect& area) {
    Rect r = window;
    r.x = std::max(r.x, area.x);
    r.y = std::max(r.y, area.y);
    // The 10 and 26 pixels leave room for the frame. These checks run after the left and top
    // clamp, so they decide where a window larger than the area ends up.
    if (r.x + r.width + 10 > area.x + area.width) r.x = area.x + area.width - r.width - 10;
    if (r.y + r.height + 26 > area.y + area.height) r.y = area.y + area.height - r.height - 26;
    return r;
}

int ask_dialog(App& app, const AskRequest& request, std::string* answer) {
    AskRequest r = request;
    r.title = to_display_charset(app, r.title);
    r.message = shown(app, r.message);
    r.text = shown(app, r.text);
    AskAnswer a = app.view->ask_dialog(r);
    if (answer) {
        *answer = from_display_charset(app, a.text);
        // The cut comes after conversion, because conversion can change the text's length.
        if (answer->size() > ask_answer_max) answer->resize(ask_answer_max);
    }
    // Any other button value from the view becomes -1.
    return a.button >= 0 && a.button <= 2 ? a.button : -1;
}

void message_box(App& app, const std::string& parent, const char* format, ...) {
    char buffer[message_box_max + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text at message_box_max bytes and always leaves room for the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    app.view->message_box(parent, to_display_charset(app, buffer));
}

void show_about(App& app) {
    app.view->set_text("lb_about_version", unscramble_text(version_scrambled));
    app.view->set_text("lb_about_copyright", unscramble_text(credit_scrambled));
    app.view->set_text("lb_about_url", home_page_address());
    app.view->show_window("dl_about");
}

std::string home_page_address() {
    return unscramble_text(home_page_scrambled);
}

} // namespace quavern
