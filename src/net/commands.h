#pragma once
// Slash commands typed into the console or a message window.
#include <string>

namespace quavern {

struct App;

// -1 when the line does not begin with "/" (nothing done), else 0, known word or not.
int run_command(App& app, const std::string& line);

} // namespace quavern
