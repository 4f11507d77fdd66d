#pragma once
// The player: internal (decoder plug-in) or external program.
#include <string>

namespace quavern {

struct App;

int load_media_plugin(App& app); // 0 when loaded, negative when the external player must serve
int load_media_plugin_from(App& app, const std::string& path);
std::string find_media_plugin(); // next to the program, then the install folder
void unload_media_plugin(App& app);
void player_step(App& app, bool poll); // pump: status poll and play-list advance
void play_track(App& app, int number); // 1-based play-list entry
void play_file_alone(App& app, const std::string& path);
// Ends the external player started last, when it still runs (Stop, a new track, exit).
void stop_external_player(App& app);
int player_volume(App& app);
void register_player_handlers(App& app);

} // namespace quavern
