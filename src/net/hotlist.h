#pragma once
// The hot list shown in tr_hotlist and the browsed user's files shown in ls_hotlist.
#include <string>

namespace quavern {

struct App;
struct BrowseEntry;
struct HotlistEntry;

// The entry of that name, letter case aside; nullptr when none.
HotlistEntry* find_hotlist_entry(App& app, const std::string& name);
// Appends a new name (ignored when taken, blank or the table is full), tells the server
// (207) when online, then sorts, shows and saves.
void add_to_hotlist(App& app, const std::string& name);
// Removes the entry at index (303 to the server when online) and saves.
void remove_hotlist_entry(App& app, int index);
void toggle_hotlist_alert(App& app, int index);

// Orders by Settings::hotlist_sort (0 name, 1 online first, 2 link speed) and rebuilds the tree.
void sort_and_show_hotlist(App& app);
// Sorts again if online changes left the tree out of order (HotlistState::order_stale).
void show_stale_hotlist_order(App& app);
std::string hotlist_row_text(const HotlistEntry& e);
// The "User" (toggles orders 0 and 1) and "Connect" (order 2) header buttons.
void hotlist_header(App& app, bool connect);

// Browse of the user named in tx_hotlist_user (211). In program mode the browsed link speed
// stays as the caller set it; from the button or Enter it becomes 0.
void start_browse(App& app, bool program_mode);
// Orders by Settings::browse_sort (0 Filename .. 4 Len) and rebuilds the list.
int compare_browse(const BrowseEntry& a, const BrowseEntry& b, int column);
void sort_and_show_browse(App& app);
std::string browse_row_text(const BrowseEntry& e);
void set_browse_sort(App& app, int column); // header button

// Buttons, header buttons, gestures and pop-up menus of the Hot List pane, and the hooks
// other panes reach it through.
void register_hotlist_handlers(App& app);

} // namespace quavern
