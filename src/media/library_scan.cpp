// The library scan: a walk over the folder tree taken a bounded piece per pump run, so the
// player, the connection and the transfers are served while a large library is scanned.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <string_view>

#include "core/app.h"
#include "core/text.h"
#include "media/library.h"

namespace quavern {

// The folders open from the top of the walk down to the one being read.
struct LibraryWalk {
    struct Level {
        DIR* dir = nullptr;
        std::string path; // ends in "/"
        int item = 0;     // the folder's tree item, 0 for the scanned folder itself
        int parent = 0;   // the item's parent
        bool found = false;
    };
    std::vector<Level> levels;
    LibraryListRead list; // a .m3u of the deepest folder being read, when list.in is set

    LibraryWalk() = default;
    LibraryWalk(const LibraryWalk&) = delete;
    LibraryWalk& operator=(const LibraryWalk&) = delete;
    ~LibraryWalk() {
        if (list.in) std::fclose(list.in);
        for (auto& l : levels)
            closedir(l.dir);
    }
};

namespace {

// Each pump run takes at most this many entries, and stops early past the time budget.
constexpr int entries_per_step = 256;
constexpr long long step_budget_ns = 20'000'000;

bool is_song_name(const char* name) {
    return fnmatch("*.mp[ap123]", name, 0) == 0 || fnmatch("*.MP[AP123]", name, 0) == 0;
}

bool is_m3u_name(const char* name) {
    return fnmatch("*.m3u", name, 0) == 0 || fnmatch("*.M3U", name, 0) == 0;
}

// Opens a folder as the walk's new deepest level; false when it cannot be read or was
// already met (a link back up the tree).
bool enter(App& app, int parent, int item, const std::string& path) {
    auto& lib = app.library;
    app.view->set_text("lb_library", "Scanning: " + to_display_charset(app, path));
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !lib.visited.insert({st.st_dev, st.st_ino}).second)
        return false;
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    lib.walk->levels.push_back({d, path, item, parent, false});
    return true;
}

// Closes the deepest folder: one that gave nothing leaves the tree, else its parent found
// something too.
void leave(App& app) {
    auto& levels = app.library.walk->levels;
    LibraryWalk::Level done = levels.back();
    levels.pop_back();
    closedir(done.dir);
    if (levels.empty()) return;
    if (done.found)
        levels.back().found = true;
    else
        library_remove_item(app, done.item, done.parent);
}

// Ends the list being read; what it found counts for its folder.
void close_list(App& app) {
    LibraryWalk& walk = *app.library.walk;
    if (library_list_close(app, walk.list) && !walk.levels.empty()) walk.levels.back().found = true;
}

void take_entry(App& app) {
    LibraryWalk& walk = *app.library.walk;
    if (walk.list.in) {
        if (!library_list_step(app, walk.list)) close_list(app);
        return;
    }
    auto& levels = walk.levels;
    dirent* e = readdir(levels.back().dir);
    if (!e) {
        leave(app);
        return;
    }
    const char* name = e->d_name;
    if (std::string_view(name) == "." || std::string_view(name) == "..") return;
    // Copies: entering a folder grows the level table.
    const std::string dir = levels.back().path;
    const int parent = levels.back().item;
    std::string full = dir + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return;
    int found = 0;
    if (S_ISDIR(st.st_mode)) {
        int item =
            library_insert_sorted(app, parent, to_display_charset(app, name), library_folder_image);
        if (!enter(app, parent, item, full + "/")) library_remove_item(app, item, parent);
        return; // what the folder holds counts when the walk leaves it
    }
    if (S_ISREG(st.st_mode) && is_song_name(name))
        found = add_library_file(app, LibraryNode::found, parent, full, st.st_size);
    else if (S_ISREG(st.st_mode) && is_m3u_name(name))
        library_list_open(app, parent, dir, name, walk.list); // its lines come in the next steps
    if (found) levels.back().found = true;
}

} // namespace

void library_scan_step(App& app) {
    auto& lib = app.library;
    if (!lib.walk) return;
    long long start = app.clock->now_ns();
    for (int n = 0; n < entries_per_step && !lib.walk->levels.empty() && !library_full(app); ++n) {
        if (n % 16 == 15 && app.clock->now_ns() - start > step_budget_ns) break;
        take_entry(app);
    }
    if (lib.walk->levels.empty() || library_full(app))
        library_stop_scan(app);
    else
        app.view->wake_pump();
}

void library_stop_scan(App& app) {
    auto& lib = app.library;
    if (!lib.walk) return;
    close_list(app);
    while (!lib.walk->levels.empty())
        leave(app);
    lib.walk.reset();
    lib.visited.clear();
    show_library_totals(app);
    app.view->set_text("bt_library_scan", "Scan");
}

void library_scan_handler(App& app, bool from_button) {
    auto& lib = app.library;
    View& view = *app.view;
    if (lib.scanning()) {
        if (from_button) library_stop_scan(app);
        return;
    }
    std::string path = view.text("tx_library_path");
    if (path.empty()) return;
    path = from_display_charset(app, path);
    if (path.empty()) return;
    if (path.back() != '/') path += '/';
    if (path[0] != '/') {
        view.message_box("wn_base", "Your path must be absolute ( start with a / ) !");
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        view.message_box("wn_base", "Your path doesn't exist !");
        return;
    }
    view.tree_clear("tr_library");
    lib.total_files = 0;
    lib.total_size = 0;
    lib.total_seconds = 0;
    lib.selected = nullptr;
    lib.nodes.clear();
    lib.children.clear();
    lib.visited.clear();
    lib.root = path;

    view.set_text("bt_library_scan", "Stop");
    view.set_text("lb_library", "");
    view.set_centred("lb_library", false);
    lib.walk = std::make_shared<LibraryWalk>();
    if (!enter(app, 0, 0, path)) {
        library_stop_scan(app);
        return;
    }
    // The first piece at once: a small folder is done before the handler returns.
    library_scan_step(app);
}

} // namespace quavern
