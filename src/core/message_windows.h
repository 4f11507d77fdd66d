#pragma once
// Private conversations: 100 message-window slots, users matched without regard to case.
#include <string>

namespace quavern {

struct App;
struct MessageWindow;

// The window in a slot; null for an empty slot or one out of range.
MessageWindow* window_at(const App& app, int slot);

// Finds or creates the window of `user`; with a text, shows it as received from the user.
// Returns the slot, or -1 when all slots are taken.
int open_message_window(App& app, const std::string& user, const std::string* text);
void close_message_window(App& app, int slot);

} // namespace quavern
