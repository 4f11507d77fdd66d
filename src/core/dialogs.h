#pragma once
// The shared dialogs: the modal ask dialog, message boxes, About, and keeping windows on screen.
#include <string>

#include "core/view.h"

namespace quavern {

struct App;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// Where the ask dialog and its parts go for a request, centred on the pointer.
struct AskLayout {
    Rect window;
    Rect message, field; // width 0 when absent
    Rect buttons[3];     // width 0 when absent
};
AskLayout ask_layout(const AskRequest& request, int pointer_x, int pointer_y);

// The window moved inside the visible desktop area, with room for the frame.
Rect keep_on_screen(const Rect& window, const Rect& area);

inline constexpr std::size_t ask_answer_max = 1023;
inline constexpr std::size_t message_box_max = 5000;

// Texts in the configured charset both ways. Returns 0, 1, 2 for the button, -1 otherwise;
// `answer` (when given) gets the field's text, cut to 1023 bytes.
int ask_dialog(App& app, const AskRequest& request, std::string* answer);
// Non-modal information window, returns at once.
void message_box(App& app, const std::string& parent, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void show_about(App& app);

// The program's home page, opened from the Help menu and the About dialog.
std::string home_page_address();

} // namespace quavern
