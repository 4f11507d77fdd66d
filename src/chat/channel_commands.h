#pragma once
// Joining, leaving and talking: the console commands and a channel window's input line.
#include <string>

namespace quavern {

struct App;
struct Channel;

// Asks the server to let us in (a window we are in already is only raised).
void join_channel(App& app, const std::string& name);

// A console command of the channels (/join, /part, /topic, /me, /names, /list), typed in the
// console (id -1) or in the channel window `id`. False when the line is none of them.
bool channel_command(App& app, const std::string& line, int id);

// A line entered in a channel window's input line: a command, or said in the channel.
void enter_channel_line(App& app, int id, const std::string& typed);

// True (and forgotten) when the server sends back the oldest of our own unechoed lines.
bool take_own_echo(Channel& channel, bool action, const std::string& text);

// The console lines /help writes for the channel commands.
extern const char* const channel_help_lines[];

} // namespace quavern
