#pragma once
// Input lines, web addresses and pop-ups of the console and the message windows.
#include <string>

namespace quavern {

struct App;

// A line entered into the console (area -1) or a message window's input line (its slot).
void enter_line(App& app, int area, const std::string& typed);
void register_console_handlers(App& app);

} // namespace quavern
