#pragma once
// Slash commands typed into the console or a message window.
#include <string>

namespace quavern {

struct App;

void run_command(App& app, const std::string& line);

} // namespace quavern
