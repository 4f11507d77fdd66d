#include "media/player.h"

#include "core/app.h"

namespace quavern {

int load_media_plugin(App&) { return -1; }
void unload_media_plugin(App&) {}
void player_step(App&, bool) {}
void play_track(App&, int) {}
void play_file_alone(App&, const std::string&) {}
int player_volume(App&) { return 0; }
void register_player_handlers(App&) {}

}  // namespace quavern
