#pragma once
// Private conversations: 100 message-window slots, users matched without regard to case.
#include <string>

namespace quavern {

struct App;

// Finds or creates the window of `user`; with a text, shows it as received from the user.
// Returns the slot, or -1 when all slots are taken.
int open_message_window(App& app, const std::string& user, const std::string* text);
void close_message_window(App& app, int slot);

}  // namespace quavern
