#pragma once
// Every complete frame from the index server goes through dispatch_message.
#include <string>

namespace quavern {

struct App;

void dispatch_message(App& app, int length, int type, const std::string& payload);
void show_information_line(App& app);

} // namespace quavern
