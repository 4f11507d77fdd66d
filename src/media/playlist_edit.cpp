/*
 * Edits the play list from its context menu and from the pane's Add, Load and Save buttons. Each
 * row operation works on app.playlist.selected (0-based). Where songs move, it keeps
 * app.playlist.current (1-based, 0 for none) on the same song and then calls
 * refresh_playlist_view. File choices go through choose, which converts names between the
 * configured charset and the display's. register_playlist_handlers ties the list's gestures, the
 * menu items and the buttons to these operations.
 */
#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

#include "core/app.h"
#include "core/settings.h"
#include "core/text.h"
#include "media/media_rows.h"
#include "media/player.h"
#include "media/playlist.h"

namespace quavern {

namespace {

int count(const App& app) {
    return int(app.playlist.entries.size());
}

bool has_selection(const App& app) {
    int s = app.playlist.selected;
    // An empty entry slot also counts as no selection.
    return s >= 0 && s < count(app) && app.playlist.entries[std::size_t(s)];
}

// Leading digits of an answer, as atoi reads them, without overflow.
long leading_number(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (n < INT_MAX) n = n * 10 + (text[i] - '0');
    return negative ? -n : n;
}

// A file chosen in the selector, back in the configured charset; empty when cancelled.
std::string choose(App& app, const std::string& title, const std::string& filter,
                   const std::string& button, bool saving) {
    const char* field = app.settings.library_path;
    // library_path is read only up to its field size, so a value without a terminator still ends
    // there.
    std::string start(field, strnlen(field, sizeof app.settings.library_path));
    std::string chosen = app.view->select_file(
        {title, to_display_charset(app, start), filter, button, "&Cancel", saving});
    // A result shorter than two characters counts as cancelled.
    if (chosen.size() < 2) return {};
    return from_display_charset(app, chosen);
}

} // namespace

void playlist_play_selected(App& app) {
    // selected is 0-based, while play_track counts from 1.
    if (has_selection(app)) play_track(app, app.playlist.selected + 1);
}

void playlist_move_up(App& app) {
    auto& list = app.playlist;
    int s = list.selected;
    if (!has_selection(app) || s < 1) return;
    std::swap(list.entries[std::size_t(s)], list.entries[std::size_t(s - 1)]);
    // current counts from 1, so row s is track s+1: moving row 2 up turns track 3 into 2 and track
    // 2 into 3.
    if (list.current == s + 1)
        list.current = s;
    else if (list.current == s && s != 0)
        list.current = s + 1;
    refresh_playlist_view(app);
}

void playlist_move_down(App& app) {
    auto& list = app.playlist;
    int s = list.selected;
    if (!has_selection(app) || s >= count(app) - 1) return;
    std::swap(list.entries[std::size_t(s)], list.entries[std::size_t(s + 1)]);
    // This mirrors moving up: moving row 1 down turns track 2 into 3 and track 3 into 2.
    if (list.current == s + 1)
        list.current = s + 2;
    else if (list.current == s + 2)
        list.current = s + 1;
    refresh_playlist_view(app);
}

void playlist_renumber(App& app) {
    auto& list = app.playlist;
    int s = list.selected;
    if (!has_selection(app)) return;
    AskRequest ask{"wn_base",
                   "Play List Number",
                   "Enter the new position number:",
                   std::to_string(s + 1),
                   "OK",
                   "Cancel",
                   std::nullopt};
    AskAnswer answer = app.view->ask_dialog(ask);
    // Button 0 is OK; cancelling or an empty answer changes nothing.
    if (answer.button != 0 || answer.text.empty()) return;
    // The dialog ran a modal loop: the list may have changed meanwhile.
    if (s != list.selected || !has_selection(app)) return;
    long n = leading_number(answer.text);
    long t = n - 1;
    // n is the 1-based target number; the same row or a number outside the list is ignored.
    if (t == s || t < 0 || t >= count(app)) return;
    auto moved = std::move(list.entries[std::size_t(s)]);
    list.entries.erase(list.entries.begin() + s);
    list.entries.insert(list.entries.begin() + t, std::move(moved));
    int& c = list.current;
    // A moved current song stays current at its new number. Another current song shifts down when
    // the moved one left from before it, and up when it lands at or before it. Moving row 1 to
    // number 4 with current 3 makes current 2.
    if (c != 0) {
        if (c - 1 == s) {
            c = int(n);
        } else {
            if (s < c - 1) --c;
            if (t <= c - 1) ++c;
        }
    }
    refresh_playlist_view(app);
}

void playlist_remove(App& app) {
    auto& list = app.playlist;
    int s = list.selected;
    if (!has_selection(app)) return;
    // Removing the current song leaves no current track, and a later current track moves down by
    // one.
    if (list.current == s + 1)
        list.current = 0;
    else if (list.current > s + 1)
        --list.current;
    list.entries.erase(list.entries.begin() + s);
    refresh_playlist_view(app);
}

void playlist_clear(App& app) {
    if (app.playlist.entries.empty()) return;
    app.playlist.entries.clear();
    refresh_playlist_view(app);
}

void playlist_add_button(App& app) {
    // A full list does not open the selector.
    if (count(app) >= int(PlaylistState::capacity)) return;
    std::string path =
        choose(app, "Add File(s) to Play List", "*.mp[ap123] *.m3u *.qpl", "&Add", false);
    if (path.empty()) return;
    // A list file adds all its songs and an MP3 adds one entry; any other name returns without a
    // refresh.
    if (name_matches(path, "*.m3u") || name_matches(path, "*.qpl"))
        append_playlist_file(app, path);
    else if (name_matches(path, "*.mp[ap123]"))
        add_playlist_file(app, path);
    else
        return;
    refresh_playlist_view(app);
}

void playlist_load_button(App& app) {
    std::string path = choose(app, "Load Play List", "*.m3u *.qpl", "&Load", false);
    if (path.empty()) return;
    if (name_matches(path, "*.m3u") || name_matches(path, "*.qpl")) load_playlist_file(app, path);
}

void playlist_save_button(App& app) {
    if (app.playlist.entries.empty()) return;
    std::string path = choose(app, "Save Play List", "*.m3u", "&Save", true);
    if (path.empty()) return;
    // .m3u is appended when the chosen name lacks it.
    if (!name_matches(path, "*.m3u")) path += ".m3u";
    save_playlist_file(app, path);
}

void register_playlist_handlers(App& app) {
    on(app, "ls_player", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::Gesture) return;
        // A gesture outside the rows clears the selection.
        int row = e.row >= 0 && e.row < count(a) ? e.row : -1;
        // Button 2 selects the row and opens the context menu; a double click selects it and plays
        // it.
        if (e.button == 2) {
            a.playlist.selected = row;
            a.view->popup_menu("mn_player");
        } else if (e.clicks >= 2) {
            a.playlist.selected = row;
            playlist_play_selected(a);
        }
    });
    on(app, "mn_player", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::MenuOpen) return;
        // Each time the menu opens, its items are enabled from the current selection, and Clear is
        // always enabled.
        bool selected = has_selection(a);
        int s = a.playlist.selected;
        a.view->set_enabled("mn_player_play", selected);
        a.view->set_enabled("mn_player_moveup", selected && s > 0);
        a.view->set_enabled("mn_player_movedown", selected && s < count(a) - 1);
        a.view->set_enabled("mn_player_renumber", selected);
        a.view->set_enabled("mn_player_remove", selected);
        a.view->set_enabled("mn_player_clear", true);
    });
    auto item = [&app](const char* name, void (*op)(App&)) {
        on(app, name, [op](App& a, const UiEvent&) { op(a); });
    };
    item("mn_player_play", playlist_play_selected);
    item("mn_player_moveup", playlist_move_up);
    item("mn_player_movedown", playlist_move_down);
    item("mn_player_renumber", playlist_renumber);
    item("mn_player_remove", playlist_remove);
    item("mn_player_clear", playlist_clear);
    item("bt_player_add", playlist_add_button);
    item("bt_player_load", playlist_load_button);
    item("bt_player_save", playlist_save_button);
}

} // namespace quavern
