#pragma once
// What the server's channel messages do to the channels and their windows.
#include <string>

namespace quavern {

struct App;

// A channel message (or an error answering a channel window's request): true when it was
// one and is handled; messages for a channel we are not in are dropped.
bool channel_message(App& app, int type, const std::string& payload);

// Member lists changed past showing them one by one are shown whole, once per burst.
void channels_after_frames(App& app);
// The connection ended: every channel is left. Logged in: rejoin the channels whose windows
// are open and the ones the settings name.
void channels_disconnected(App& app);
void channels_logged_in(App& app);

// How long after a window's request an error from the server goes to that window.
inline constexpr int channel_error_seconds = 10;

} // namespace quavern
