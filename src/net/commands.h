#pragma once
// Slash commands typed into the console or a message window.
#include <initializer_list>
#include <string>

namespace quavern {

struct App;

// -1 when the line does not begin with "/" (nothing done), else 0, known word or not.
int run_command(App& app, const std::string& line);

// True when the typed word is one of the names, ASCII letter case aside.
bool is_command_word(const std::string& word, std::initializer_list<const char*> names);

} // namespace quavern
