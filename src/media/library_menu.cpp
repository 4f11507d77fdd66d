/*
 * Carries out the library tree's menu operations on the selected node and wires the scan button,
 * the path field, the tree and the menu items to their handlers. A gesture on tr_library stores
 * the clicked item's node in app.library.selected, and every operation reads it back through
 * selected(), which drops a pointer that is no longer in app.library.nodes. Rename and delete show
 * a modal dialog and check the node again with still_there afterwards, because the node table may
 * have been replaced while the dialog was open. Both keep the tree view, the cached sibling lists
 * and the totals in step with what they change on disk.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "core/app.h"
#include "core/panes.h"
#include "core/spawn.h"
#include "core/text.h"
#include "media/library.h"
#include "media/media_rows.h"
#include "media/player.h"
#include "media/playlist.h"

namespace quavern {

namespace {

// The selected node, when it is still in the table (a modal dialog may have let a new
// scan replace the nodes meanwhile).
LibraryNode* selected(App& app) {
    LibraryNode* s = app.library.selected;
    if (!s) return nullptr;
    for (auto& n : app.library.nodes)
        if (n.get() == s) return s;
    // A pointer missing from the table is cleared, so the menu's enable checks and later
    // operations see no selection.
    app.library.selected = nullptr;
    return nullptr;
}

bool still_there(App& app, LibraryNode* node) {
    for (auto& n : app.library.nodes)
        if (n.get() == node) return true;
    return false;
}

// Renames without replacing a file that already has the new name.
bool rename_keeping_others(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the call fail when `to` exists; only EINVAL or ENOSYS, meaning the
    // flag or the call is unsupported, lead to the fallback.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: link then unlink also refuses an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    // The link has already given the file its new name, so true is returned once the old name is
    // removed.
    unlink(from.c_str());
    return true;
}

} // namespace

void library_play(App& app) {
    LibraryNode* node = selected(app);
    if (!node) return;
    // With auto_switch set, the player pane is shown before anything is loaded.
    if (app.settings.auto_switch) app.view->switch_pane(pane_player);
    std::string path = node->path;
    if (node->kind == LibraryNode::playlist) {
        load_playlist_file(app, path);
        // Play starts at track 1 only when loading left entries in the play list.
        if (!app.playlist.entries.empty()) play_track(app, 1);
    } else {
        play_file_alone(app, path);
    }
}

void library_add_to_playlist(App& app) {
    LibraryNode* node = selected(app);
    if (!node) return;
    if (app.settings.auto_switch) app.view->switch_pane(pane_player);
    // A playlist node goes through append_playlist_file with its list's path; any other node adds
    // its own file.
    if (node->kind == LibraryNode::playlist)
        append_playlist_file(app, node->path);
    else
        add_playlist_file(app, node->path);
    refresh_playlist_view(app);
}

void library_file_manager(App& app) {
    LibraryNode* node = selected(app);
    // The mn_library handler disables these entries for listed nodes as well.
    if (!node || node->kind == LibraryNode::listed) return;
    std::string dir = dir_part(node->path);
    // dir_part keeps the trailing slash, so "/music/a.mp3" opens "/music/"; a path without a slash
    // is opened as it stands.
    open_with_desktop(dir.empty() ? node->path : dir);
}

void library_rename(App& app) {
    LibraryNode* node = selected(app);
    if (!node || node->kind == LibraryNode::listed) return;
    std::string dir = dir_part(node->path);
    if (dir.empty()) return;
    AskRequest ask{
        "wn_base", "Rename", "Enter the new name:", to_display_charset(app, base_name(node->path)),
        "Rename",  "Cancel", std::nullopt};
    AskAnswer answer = app.view->ask_dialog(ask);
    // Button 0 is Rename; an empty answer or a node dropped while the dialog was open ends here.
    if (answer.button != 0 || answer.text.empty() || !still_there(app, node)) return;
    std::string name = from_display_charset(app, answer.text);
    // A new name, not a move: the item stays where it is in the tree.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return;
    // dir ends in "/", so "/music/" and "b.mp3" give "/music/b.mp3".
    std::string to = dir + name;
    // When the rename fails, the node's path and its tree row stay as they were.
    if (!rename_keeping_others(node->path, to)) return;
    node->path = to;
    bool list = node->kind == LibraryNode::playlist;
    // A playlist row shows only the name; a file row is rebuilt with its columns under the new
    // name, and the image matches (2 or 1).
    std::string text = list ? to_display_charset(app, name) : library_row(app, *node, name);
    app.view->tree_replace("tr_library", node->item, text, list ? 2 : 1);
    // The cached sibling text is updated so later sorted inserts compare against the new name; the
    // item keeps its position among its siblings.
    for (auto& [parent, siblings] : app.library.children)
        for (auto& c : siblings)
            if (c.item == node->item) c.text = text;
}

void library_delete(App& app) {
    LibraryNode* node = selected(app);
    // Only nodes the scan found on disk may be deleted, not play lists or listed entries.
    if (!node || node->kind != LibraryNode::found || node->path.empty()) return;
    // Cancel is button 0 in this dialog, so Delete is button 1.
    AskRequest ask{"wn_base",
                   "Delete",
                   "Do you really want to delete:",
                   to_display_charset(app, node->path),
                   "Cancel",
                   "Delete",
                   std::nullopt};
    AskAnswer answer = app.view->ask_dialog(ask);
    if (answer.button != 1 || !still_there(app, node)) return;
    if (unlink(node->path.c_str()) != 0) return;
    auto& lib = app.library;
    // The totals lose this file's count, size and length, so the line shown at the end stays
    // right.
    lib.total_files -= 1;
    lib.total_size -= double(node->size);
    lib.total_seconds -= node->length;
    // No parent is given, so library_remove_item searches every sibling list for the item.
    library_remove_item(app, node->item);
    for (auto it = lib.nodes.begin(); it != lib.nodes.end(); ++it)
        if (it->get() == node) {
            // The node is not touched after this erase.
            lib.nodes.erase(it);
            break;
        }
    lib.selected = nullptr;
    show_library_totals(app);
}

void register_library_handlers(App& app) {
    on(app, "bt_library_scan", [](App& a, const UiEvent&) { library_scan_handler(a, true); });
    on(app, "tx_library_path", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Activate) library_scan_handler(a, false);
    });
    // Tree gestures carry the item id in value (0 = no item).
    on(app, "tr_library", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::Gesture) return;
        int item = e.value;
        LibraryNode* node = library_node_of_item(a, item);
        // Every gesture sets the selection, null for a folder item or empty space, so the menu
        // opened next acts on it.
        a.library.selected = node;
        // Button 2 opens the context menu; a double click plays a node, or toggles a folder's
        // expansion.
        if (e.button == 2) {
            a.view->popup_menu("mn_library");
        } else if (e.clicks >= 2) {
            if (node)
                library_play(a);
            else if (item > 0)
                a.view->tree_set_expanded("tr_library", item,
                                          !a.view->tree_expanded("tr_library", item));
        }
    });
    on(app, "mn_library", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::MenuOpen) return;
        LibraryNode* node = selected(a);
        // These checks match the ones inside each operation: play and add need any node, the file
        // manager and rename exclude listed nodes, and delete needs a found one.
        a.view->set_enabled("mn_library_play", node);
        a.view->set_enabled("mn_library_playlist", node);
        a.view->set_enabled("mn_library_fm", node && node->kind != LibraryNode::listed);
        a.view->set_enabled("mn_library_rename", node && node->kind != LibraryNode::listed);
        a.view->set_enabled("mn_library_delete", node && node->kind == LibraryNode::found);
    });
    // Each menu item's event runs its operation and ignores the event's contents.
    auto item = [&app](const char* name, void (*op)(App&)) {
        on(app, name, [op](App& a, const UiEvent&) { op(a); });
    };
    item("mn_library_play", library_play);
    item("mn_library_playlist", library_add_to_playlist);
    item("mn_library_fm", library_file_manager);
    item("mn_library_rename", library_rename);
    item("mn_library_delete", library_delete);
}

} // namespace quavern
