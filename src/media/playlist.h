#pragma once
// The play list (1000 entries) and its .m3u / .qpl files.
#include <string>

namespace quavern {

struct App;

// One song; returns its 0-based index, -1 list full, -2 no status (or not a regular file),
// -3 cannot be opened. Does not refresh the view.
int add_playlist_file(App& app, const std::string& path);
// Every song a list file names, as written (relative names stay relative to the working
// directory). Returns how many were added, -1 when the file cannot be opened.
int append_playlist_file(App& app, const std::string& path);
// Replaces the list by the songs of a list file, relative names joined to its folder;
// an empty path means default.m3u. -1 when it cannot be opened (the list is kept), else 0.
int load_playlist_file(App& app, const std::string& path);
// Writes the paths, one a line; an empty list removes the file. Empty path: default.m3u.
// 0, or -1 when the file cannot be written.
int save_playlist_file(App& app, const std::string& path);
void refresh_playlist_view(App& app);
void register_playlist_handlers(App& app);

std::string default_playlist_path(const App& app);

// Row operations on the selected row (mn_player_*).
void playlist_play_selected(App& app);
void playlist_move_up(App& app);
void playlist_move_down(App& app);
void playlist_renumber(App& app);
void playlist_remove(App& app);
void playlist_clear(App& app);

// Player pane buttons.
void playlist_add_button(App& app);
void playlist_load_button(App& app);
void playlist_save_button(App& app);

} // namespace quavern
