#pragma once
// The play list (1000 entries) and its .m3u / .qpl files.
#include <string>

namespace quavern {

struct App;

int add_playlist_file(App& app, const std::string& path);     // one song
int append_playlist_file(App& app, const std::string& path);  // every song a list names, as written
int load_playlist_file(App& app, const std::string& path);    // relative names joined to its folder
int save_playlist_file(App& app, const std::string& path);
void refresh_playlist_view(App& app);
void register_playlist_handlers(App& app);

}  // namespace quavern
