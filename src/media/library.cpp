#include "media/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/app.h"
#include "core/text.h"
#include "media/media_rows.h"
#include "media/mpg_reader.h"
#include "media/playlist_file.h"
#include "media/regular_file.h"

namespace quavern {

namespace {

enum Image { folder_image = 0, file_image = 1, playlist_image = 2 };

constexpr std::size_t m3u_line_max = 1999;

bool is_song_name(const char* name) {
    return fnmatch("*.mp[ap123]", name, 0) == 0 || fnmatch("*.MP[AP123]", name, 0) == 0;
}

bool is_m3u_name(const char* name) {
    return fnmatch("*.m3u", name, 0) == 0 || fnmatch("*.M3U", name, 0) == 0;
}

bool table_full(const App& app) {
    return app.library.nodes.size() >= LibraryState::capacity;
}

void forget_node(App& app, LibraryNode* node) {
    auto& nodes = app.library.nodes;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if (it->get() != node) continue;
        if (app.library.selected == node) app.library.selected = nullptr;
        nodes.erase(it);
        return;
    }
}

// A .m3u met by the scan: an item with a child for every regular file it names.
int scan_m3u(App& app, int parent, const std::string& dir, const std::string& name) {
    std::string path = dir + name;
    std::FILE* in = open_regular(path);
    if (!in) return 0;
    if (table_full(app)) {
        std::fclose(in);
        return 0;
    }
    auto owned = std::make_unique<LibraryNode>();
    LibraryNode* node = owned.get();
    node->kind = LibraryNode::playlist;
    node->path = path;
    node->item = library_insert_sorted(app, parent, to_display_charset(app, name), playlist_image);
    app.library.nodes.push_back(std::move(owned));

    int found = 0;
    std::string line;
    LineRead r;
    while (!table_full(app) && (r = read_list_line(in, line, m3u_line_max)) != LineRead::end) {
        if (r == LineRead::too_long || line.empty()) continue;
        std::string song = line[0] == '/' ? line : dir + line;
        struct stat st;
        if (stat(song.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found |= add_library_file(app, LibraryNode::listed, node->item, song, st.st_size);
    }
    std::fclose(in);
    if (!found) {
        library_remove_item(app, node->item, parent);
        forget_node(app, node);
    }
    return found;
}

} // namespace

int add_library_file(App& app, int kind, int parent, const std::string& path, std::int64_t size) {
    auto& lib = app.library;
    if (table_full(app)) return 0;
    std::FILE* in = open_regular(path);
    if (!in) return 0;
    MpgInfo info;
    info.file_size = size;
    read_first_frame(info, in);
    std::fclose(in);

    auto node = std::make_unique<LibraryNode>();
    node->kind = kind;
    node->path = path;
    node->size = size;
    node->version = info.version;
    node->mpeg25 = info.mpeg25;
    node->layer = info.layer;
    node->mode = info.mode;
    node->bitrate = shown_bitrate(info);
    node->frequency = info.frequency;
    node->length = int(info.length_ms / 1000);
    node->vbr = info.vbr;

    // Files below the scanned folder are counted when the scan meets them directly.
    if (kind == LibraryNode::found || path.compare(0, lib.root.size(), lib.root) != 0) {
        lib.total_files += 1;
        lib.total_size += double(size);
        lib.total_seconds += node->length;
    }
    node->item =
        library_insert_sorted(app, parent, library_row(app, *node, base_name(path)), file_image);
    lib.nodes.push_back(std::move(node));
    return 1;
}

std::string library_row(const App& app, const LibraryNode& n, const std::string& name) {
    MediaFacts facts{n.version, n.mpeg25, n.layer, n.mode, n.bitrate, n.frequency, n.length, n.vbr};
    bool full = n.bitrate != 0 && n.frequency != 0 && n.length != 0;
    return media_columns(app, name, n.size, facts, full);
}

int library_scan(App& app, int parent, const std::string& dir) {
    auto& lib = app.library;
    app.view->set_text("lb_library", "Scanning: " + to_display_charset(app, dir));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !lib.visited.insert({st.st_dev, st.st_ino}).second) return 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int found = 0;
    while (dirent* e = readdir(d)) {
        // Keeps the window alive and lets the Stop button in.
        process_events_guarded(app);
        if (lib.stop_requested || table_full(app)) break;
        const char* name = e->d_name;
        if (std::string_view(name) == "." || std::string_view(name) == "..") continue;
        std::string full = dir + name;
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int item =
                library_insert_sorted(app, parent, to_display_charset(app, name), folder_image);
            if (library_scan(app, item, full + "/"))
                found = 1;
            else
                library_remove_item(app, item, parent);
        } else if (S_ISREG(st.st_mode) && is_song_name(name)) {
            found |= add_library_file(app, LibraryNode::found, parent, full, st.st_size);
        } else if (S_ISREG(st.st_mode) && is_m3u_name(name)) {
            found |= scan_m3u(app, parent, dir, name);
        }
    }
    closedir(d);
    return found;
}

void library_scan_handler(App& app, bool from_button) {
    auto& lib = app.library;
    View& view = *app.view;
    if (lib.scanning) {
        if (from_button) lib.stop_requested = true;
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
    lib.scanning = true;
    lib.stop_requested = false;
    library_scan(app, 0, path);
    lib.scanning = false;
    lib.stop_requested = false;
    lib.visited.clear();
    view.set_text("lb_library", library_totals_line(app));
    view.set_text("bt_library_scan", "Scan");
}

} // namespace quavern
