#pragma once
// The library: a scanned directory tree of MP3 files and play lists in tr_library.
#include <cstdint>
#include <string>

namespace quavern {

struct App;
struct LibraryNode;

void register_library_handlers(App& app);

// Scan button (from_button) or Enter in tx_library_path: starts a scan, or asks a running
// one to stop.
void library_scan_handler(App& app, bool from_button);
// Scans dir (ending in "/") below the tree item parent (0 = top); 1 when something was added.
int library_scan(App& app, int parent, const std::string& dir);
// A node and its item for one file; 1, or 0 when it cannot be opened or the table is full.
int add_library_file(App& app, int kind, int parent, const std::string& path, std::int64_t size);

// Tree items in case-insensitive order among their siblings, equal texts in arrival order.
int library_insert_sorted(App& app, int parent, const std::string& text, int image);
// parent: the item's parent when known, -1 to look it up.
void library_remove_item(App& app, int item, int parent = -1);
LibraryNode* library_node_of_item(App& app, int item);
std::string library_totals_line(const App& app);
// Row text of a file node, shown under the given name.
std::string library_row(const App& app, const LibraryNode& node, const std::string& name);

// Menu operations on the selected node (mn_library_*).
void library_play(App& app);
void library_add_to_playlist(App& app);
void library_file_manager(App& app);
void library_rename(App& app);
void library_delete(App& app);

} // namespace quavern
