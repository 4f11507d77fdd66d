#pragma once
// Channel windows: found by name (letter case ignored), opened, written to, closed.
#include <string>
#include <string_view>

namespace quavern {

struct App;
struct Channel;

Channel* channel_at(const App& app, int id);             // null for a free id or one out of range
int find_channel(const App& app, std::string_view name); // the window's id, or -1

// The window of a channel we just joined, made when there is none; -1 when all are taken.
int open_channel(App& app, const std::string& name);
// The user closed the window: we leave the channel when still in it.
void close_channel(App& app, int id);

// One stamped line in the window's text, in the kind's colour.
void chanwin_printf(App& app, int id, int kind, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The member list shown whole, its count, the topic, and the input and list usable only
// while we are in the channel.
void show_members(App& app, int id);
void show_member_count(App& app, int id);
void show_topic(App& app, int id);
void show_joined_state(App& app, int id);

} // namespace quavern
