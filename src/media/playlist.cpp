#include "media/playlist.h"

#include "core/app.h"

namespace quavern {

int add_playlist_file(App&, const std::string&) { return -1; }
int append_playlist_file(App&, const std::string&) { return -1; }
int load_playlist_file(App&, const std::string&) { return -1; }
int save_playlist_file(App&, const std::string&) { return -1; }
void refresh_playlist_view(App&) {}
void register_playlist_handlers(App&) {}

}  // namespace quavern
