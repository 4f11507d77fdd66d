#pragma once
// The library: a scanned directory tree of MP3 files and play lists in tr_library.
#include <cstdint>
#include <cstdio>
#include <string>

namespace quavern {

struct App;
struct LibraryNode;

void register_library_handlers(App& app);

enum LibraryImage { library_folder_image = 0, library_file_image = 1, library_playlist_image = 2 };

// Scan button (from_button) or Enter in tx_library_path: starts a scan; the button stops a
// running one.
void library_scan_handler(App& app, bool from_button);
// The pump's share of a running scan: a bounded number of directory entries, then it asks
// for the next run at once. Shows the totals when the walk ends.
void library_scan_step(App& app);
// Ends a running scan now, keeping what it found (Stop, closing the window).
void library_stop_scan(App& app);
// A node and its item for one file; 1, or 0 when it cannot be opened or the table is full.
int add_library_file(App& app, int kind, int parent, const std::string& path, std::int64_t size);
// A .m3u met by the scan in dir: an item with a child for every regular file it names, read
// a line per call so that a long list is spread over pump runs like a large folder.
struct LibraryListRead {
    std::FILE* in = nullptr; // open while the list is read
    LibraryNode* node = nullptr;
    std::string dir; // the list's folder, for relative lines
    int parent = 0;  // the folder item the list's item sits under
    bool found = false;
};
// Opens the list and makes its item; false when it cannot be read or the table is full.
bool library_list_open(App& app, int parent, const std::string& dir, const std::string& name,
                       LibraryListRead& list);
// Takes one line; false at the end of the list or when the table is full.
bool library_list_step(App& app, LibraryListRead& list);
// Closes the list; an item that named no file leaves the tree again. True when it named any.
bool library_list_close(App& app, LibraryListRead& list);
bool library_full(const App& app);

// Tree items in case-insensitive order among their siblings, equal texts in arrival order.
int library_insert_sorted(App& app, int parent, const std::string& text, int image);
// parent: the item's parent when known, -1 to look it up.
void library_remove_item(App& app, int item, int parent = -1);
LibraryNode* library_node_of_item(App& app, int item);
std::string library_totals_line(const App& app);
// The totals line in lb_library, centred (scan messages are left-aligned).
void show_library_totals(App& app);
// Row text of a file node, shown under the given name.
std::string library_row(const App& app, const LibraryNode& node, const std::string& name);

// Menu operations on the selected node (mn_library_*).
void library_play(App& app);
void library_add_to_playlist(App& app);
void library_file_manager(App& app);
void library_rename(App& app);
void library_delete(App& app);

} // namespace quavern
