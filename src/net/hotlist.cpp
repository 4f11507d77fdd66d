// The hot-list table: add, remove, alert, order and the rows of tr_hotlist.
#include "net/hotlist.h"

#include <algorithm>

#include "core/app.h"
#include "core/text.h"
#include "net/hotlist_file.h"
#include "net/transfer_names.h"
#include "net/wire.h"

namespace quavern {

namespace {

// Names go into a space-separated file and onto the wire: surrounding blanks are dropped,
// a name with blanks inside cannot be kept.
std::string clean_name(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_blank(text[start]))
        ++start;
    while (end > start && is_blank(text[end - 1]))
        --end;
    std::string name = text.substr(start, end - start);
    for (char c : name)
        if (is_blank(c) || c == '\0') return {};
    return name.substr(0, hotlist_name_limit);
}

bool hotlist_before(const HotlistEntry& a, const HotlistEntry& b, int order) {
    if (order == 2) return a.link_speed > b.link_speed;
    if (order == 1 && a.online != b.online) return a.online;
    return compare_nocase(a.name, b.name) < 0;
}

} // namespace

HotlistEntry* find_hotlist_entry(App& app, const std::string& name) {
    for (auto& e : app.hotlist.entries)
        if (e && compare_nocase(e->name, name) == 0) return e.get();
    return nullptr;
}

std::string hotlist_row_text(const HotlistEntry& e) {
    return e.name + "\t" + (e.online ? link_speed_name(e.link_speed) : "");
}

void sort_and_show_hotlist(App& app) {
    HotlistState& h = app.hotlist;
    auto& entries = h.entries;
    h.order_stale = false;
    // The selection is a row number; it follows its user (a pop-up menu may be open on it).
    const HotlistEntry* chosen =
        h.selected >= 0 && h.selected < int(entries.size()) ? entries[h.selected].get() : nullptr;
    int order = int(app.settings.hotlist_sort);
    std::stable_sort(entries.begin(), entries.end(), [order](const auto& a, const auto& b) {
        return hotlist_before(*a, *b, order);
    });
    if (chosen)
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].get() == chosen) h.selected = int(i);
    app.view->tree_clear("tr_hotlist");
    for (auto& e : entries)
        e->tree_item = app.view->tree_insert(
            "tr_hotlist", 0, -1, to_display_charset(app, hotlist_row_text(*e)), e->online ? 1 : 0);
}

void show_stale_hotlist_order(App& app) {
    if (app.hotlist.order_stale) sort_and_show_hotlist(app);
}

void add_to_hotlist(App& app, const std::string& text) {
    std::string name = clean_name(text);
    auto& entries = app.hotlist.entries;
    if (name.empty() || find_hotlist_entry(app, name) || entries.size() >= max_hotlist) return;
    entries.push_back(std::make_unique<HotlistEntry>());
    entries.back()->name = name;
    if (online(app.nap)) send_message(app, 207, "%s", name.c_str());
    sort_and_show_hotlist(app);
    save_hotlist(app);
}

void remove_hotlist_entry(App& app, int index) {
    auto& entries = app.hotlist.entries;
    if (index < 0 || index >= int(entries.size()) || !entries[index]) return;
    HotlistEntry& e = *entries[index];
    if (online(app.nap)) send_message(app, 303, "%s", e.name.c_str());
    app.view->tree_remove("tr_hotlist", e.tree_item);
    entries.erase(entries.begin() + index);
    save_hotlist(app);
}

void toggle_hotlist_alert(App& app, int index) {
    auto& entries = app.hotlist.entries;
    if (index < 0 || index >= int(entries.size()) || !entries[index]) return;
    // The file has it at the next save (an add, a remove, or the window's close).
    entries[index]->alert = !entries[index]->alert;
}

void hotlist_header(App& app, bool connect) {
    std::uint32_t& order = app.settings.hotlist_sort;
    order = connect ? 2 : order == 0 ? 1 : 0;
    sort_and_show_hotlist(app);
}

} // namespace quavern
