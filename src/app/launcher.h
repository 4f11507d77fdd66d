#pragma once
// The desktop autostart entry ~/.config/autostart/quavern.desktop.
#include <string>

namespace quavern {

struct App;

// Adds the program's Exec line (creating a complete entry when there is no file) or removes
// it (removing the file when nothing of the user's own is left). Failures are silent.
void set_launcher_entry(App& app, bool wanted);

std::string launcher_file(const App& app);
// "Exec=" and this program's path; a line starting with it is the program's.
std::string launcher_exec_line(const App& app);

} // namespace quavern
