/*
 * Fills the library tree. Single files get their MPEG facts read and a sorted row. Playlists are
 * read in three calls: open creates the playlist's node and row, each step adds one listed file,
 * and close removes the playlist again when none of its files was added. Every node is owned by
 * app.library.nodes, which library_full caps. The running totals skip listed files under the
 * scanned folder.
 */
#include "media/library.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/app.h"
#include "core/text.h"
#include "media/media_rows.h"
#include "media/mpg_reader.h"
#include "media/playlist_file.h"
#include "media/regular_file.h"

namespace quavern {

namespace {

constexpr std::size_t m3u_line_max = 1999;

// Erasing the owning pointer frees the node, so a selection that points at it is cleared first.
void forget_node(App& app, LibraryNode* node) {
    auto& nodes = app.library.nodes;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if (it->get() != node) continue;
        if (app.library.selected == node) app.library.selected = nullptr;
        nodes.erase(it);
        return;
    }
}

} // namespace

bool library_full(const App& app) {
    return app.library.nodes.size() >= LibraryState::capacity;
}

bool library_list_open(App& app, int parent, const std::string& dir, const std::string& name,
                       LibraryListRead& list) {
    if (library_full(app)) return false;
    std::string path = dir + name;
    std::FILE* in = open_regular(path);
    if (!in) return false;
    auto owned = std::make_unique<LibraryNode>();
    LibraryNode* node = owned.get();
    node->kind = LibraryNode::playlist;
    node->path = path;
    node->item =
        library_insert_sorted(app, parent, to_display_charset(app, name), library_playlist_image);
    app.library.nodes.push_back(std::move(owned));
    list = {in, node, dir, parent, false};
    return true;
}

bool library_list_step(App& app, LibraryListRead& list) {
    if (!list.in || library_full(app)) return false;
    std::string line;
    LineRead r = read_list_line(list.in, line, m3u_line_max);
    if (r == LineRead::end) return false;
    // Overlong and empty lines are skipped but still return true, so the caller keeps stepping;
    // only the end of the file or a full library stops it.
    if (r == LineRead::too_long || line.empty()) return true;
    // Relative entries are joined to the playlist's folder directly, so dir has to end with a
    // separator.
    std::string song = line[0] == '/' ? line : list.dir + line;
    struct stat st;
    if (stat(song.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        add_library_file(app, LibraryNode::listed, list.node->item, song, st.st_size))
        list.found = true;
    return true;
}

bool library_list_close(App& app, LibraryListRead& list) {
    if (!list.in) return false;
    std::fclose(list.in);
    list.in = nullptr;
    if (!list.found) {
        library_remove_item(app, list.node->item, list.parent);
        forget_node(app, list.node);
    }
    list.node = nullptr;
    return list.found;
}

int add_library_file(App& app, int kind, int parent, const std::string& path, std::int64_t size) {
    auto& lib = app.library;
    if (library_full(app)) return 0;
    std::FILE* in = open_song(path);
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
    // Whole seconds, truncated: 215,999 ms becomes 215.
    node->length = int(info.length_ms / 1000);
    node->vbr = info.vbr;

    // Files below the scanned folder are counted when the scan meets them directly.
    if (kind == LibraryNode::found || path.compare(0, lib.root.size(), lib.root) != 0) {
        lib.total_files += 1;
        lib.total_size += double(size);
        lib.total_seconds += node->length;
    }
    node->item = library_insert_sorted(app, parent, library_row(app, *node, base_name(path)),
                                       library_file_image);
    lib.nodes.push_back(std::move(node));
    return 1;
}

std::string library_row(const App& app, const LibraryNode& n, const std::string& name) {
    MediaFacts facts{n.version, n.mpeg25, n.layer, n.mode, n.bitrate, n.frequency, n.length, n.vbr};
    // Bitrate, frequency and length must all be nonzero for the full column set.
    bool full = n.bitrate != 0 && n.frequency != 0 && n.length != 0;
    return media_columns(app, name, n.size, facts, full);
}

} // namespace quavern
