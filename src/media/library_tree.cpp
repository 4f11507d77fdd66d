/*
 * Keeps tr_library and app.library.children in step: children maps a parent item to its child
 * items, in display order and with their texts, and each insert or removal changes the view and
 * the map together. Inserting finds the slot by a case-insensitive compare, and removal also drops
 * the item's whole subtree from the map. Also maps tree items back to nodes and shows the totals
 * line.
 */
#include <strings.h>

#include <algorithm>

#include "core/app.h"
#include "media/library.h"
#include "media/media_rows.h"

namespace quavern {

int library_insert_sorted(App& app, int parent, const std::string& text, int image) {
    auto& siblings = app.library.children[parent];
    // upper_bound puts a new text after all equal ones: "abc" added to ["ABC", "b"] lands at
    // position 1, after "ABC".
    auto at = std::upper_bound(siblings.begin(), siblings.end(), text,
                               [](const std::string& t, const LibraryChild& c) {
                                   return strcasecmp(t.c_str(), c.text.c_str()) < 0;
                               });
    int position = int(at - siblings.begin());
    int item = app.view->tree_insert("tr_library", parent, position, text, image);
    // Using the same position in the view and in the map keeps the two orders equal.
    siblings.insert(siblings.begin() + position, LibraryChild{text, item});
    return item;
}

namespace {

void forget_children(LibraryState& lib, int item) {
    auto it = lib.children.find(item);
    if (it == lib.children.end()) return;
    // Moved out before the erase, so the recursion works on its own list while the map changes.
    std::vector<LibraryChild> doomed = std::move(it->second);
    lib.children.erase(it);
    for (auto& c : doomed)
        forget_children(lib, c.item);
}

} // namespace

void library_remove_item(App& app, int item, int parent) {
    auto& lib = app.library;
    app.view->tree_remove("tr_library", item);
    forget_children(lib, item);
    auto drop = [item](std::vector<LibraryChild>& siblings) {
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [item](const LibraryChild& c) { return c.item == item; });
        if (it == siblings.end()) return false;
        siblings.erase(it);
        return true;
    };
    // A known parent is tried first; otherwise, or when the item is not under it, every list is
    // searched.
    if (parent >= 0) {
        auto it = lib.children.find(parent);
        if (it != lib.children.end() && drop(it->second)) return;
    }
    for (auto& [p, siblings] : lib.children)
        if (drop(siblings)) return;
}

LibraryNode* library_node_of_item(App& app, int item) {
    // Item 0 stands for no item, as in tree gestures, and gives null.
    if (item <= 0) return nullptr;
    for (auto& n : app.library.nodes)
        if (n->item == item) return n.get();
    return nullptr;
}

std::string library_totals_line(const App& app) {
    return media_totals(app.library.total_files, app.library.total_size, app.library.total_seconds);
}

void show_library_totals(App& app) {
    app.view->set_text("lb_library", library_totals_line(app));
    app.view->set_centred("lb_library", true);
}

} // namespace quavern
