#pragma once
// Shared by the player's files: the loaded plug-in, its commands and the display lines.
#include <cstdint>
#include <string>

#include "media/plugin/mv_plugin.h"

namespace quavern {

struct App;

struct MediaPlugin {
    MvControl control{};
};

MediaPlugin* media_plugin(App& app); // none in external mode
// Issues one command at the player's priority; results are the plug-in's and mostly ignored.
int issue_command(App& app, int code, MvParams* params = nullptr, const char* url = nullptr);
int LoadDll(const std::string& path, MvControl& control);
void on_player_status(MvControl* control, int32_t mask, const MvStatus* status);

void show_track_number(App& app); // lb_player_pnum
void show_total_time(App& app);   // lb_player_ptime
void show_time(App& app);         // lb_player_time and pr_player
int random_track(App& app);
void seek_to_gauge(App& app, int value); // the gauge's release step: value 0..100000

} // namespace quavern
