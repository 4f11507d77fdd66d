/*
 * Applies server messages to the hot-list and browse tables. Online and offline notices find an
 * entry by name, update its status and link speed, and redraw its tree row; names not in the list
 * are dropped. Browse rows arrive one message at a time for the user being browsed, so totals are
 * kept as they come and the loading label is updated only now and then. browse_end sorts and shows
 * the rows, then clears app.nap.browsing, which browse_entry also checks before it adds a row.
 */
#include "net/hotlist_messages.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "core/app.h"
#include "core/text.h"
#include "net/hotlist.h"
#include "net/transfer_names.h"
#include "net/wire.h"

namespace quavern {

namespace {

// An online change shows in the user's row at once; when the order depends on it, the tree
// is sorted again after the frames at hand (show_stale_hotlist_order).
void show_change(App& app, HotlistEntry& e) {
    // Any sort setting other than 0 marks the tree order stale, since the row may now belong
    // elsewhere.
    if (app.settings.hotlist_sort != 0) app.hotlist.order_stale = true;
    // An entry without a tree row only changes state; the row's icon index is 1 when online and 0
    // when offline.
    if (e.tree_item)
        app.view->tree_replace("tr_hotlist", e.tree_item,
                               to_display_charset(app, hotlist_row_text(e)), e.online ? 1 : 0);
}

} // namespace

void hotlist_user_online(App& app, const MessageTokens& t) {
    HotlistEntry* e = find_hotlist_entry(app, t[0]);
    if (!e) return;
    e->online = true;
    long long speed = parse_number(t[1], INT_MIN, INT_MAX);
    // A speed outside 0..10 becomes 0, so "4" gives 4 and "12" gives 0.
    e->link_speed = speed >= 0 && speed <= 10 ? int(speed) : 0;
    show_change(app, *e);
    // The sound and the message box come only for entries flagged for alerts, and sound 3 plays
    // only when sounds are on.
    if (e->alert) {
        if (app.settings.sounds_enabled) play_sound(app, 3);
        app.view->message_box("wn_base", to_display_charset(app, e->name + " is online."));
    }
}

void hotlist_user_offline(App& app, const MessageTokens& t) {
    HotlistEntry* e = find_hotlist_entry(app, t[0]);
    if (!e) return;
    e->online = false;
    e->link_speed = 0;
    show_change(app, *e);
}

void browse_entry(App& app, const MessageTokens& t) {
    HotlistState& h = app.hotlist;
    // A row is dropped when no browse is running, when it names another user than the one browsed
    // (letter case aside), or when max_browse rows are already held.
    if (!app.nap.browsing || compare_nocase(t[0], h.browsed_user) != 0 ||
        h.browse.size() >= max_browse)
        return;
    auto entry = std::make_unique<BrowseEntry>();
    entry->filename = t[1];
    entry->checksum = t[2];
    // Read as atoi would, a sign included; the size may pass 2 GiB.
    entry->size = parse_number(t[3], INT_MIN, LLONG_MAX / 16);
    entry->bitrate = int(parse_number(t[4], INT_MIN, INT_MAX));
    entry->frequency = int(parse_number(t[5], INT_MIN, INT_MAX));
    entry->length = int(parse_number(t[6], INT_MIN, INT_MAX));
    // Totals grow with each row, so browse_end needs no second pass over the table.
    h.total_size += double(entry->size);
    h.total_length += entry->length;
    h.browse.push_back(std::move(entry));
    long long now = app.clock->now_ns();
    // The label changes on every fifth row or once 100 ms have passed since its last change, so a
    // slow trickle still shows progress.
    if (h.browse.size() % 5 == 0 || now - h.label_mark_ns >= 100'000'000) {
        h.label_mark_ns = now;
        app.view->set_text("lb_hotlist", "Loading... Files: " + std::to_string(h.browse.size()));
    }
}

void browse_end(App& app) {
    // An end message with no browse running changes nothing.
    if (!app.nap.browsing) return;
    HotlistState& h = app.hotlist;
    sort_and_show_browse(app);
    // The length total splits into h:mm:ss, so 3725 gives 1:02:05; the size shows in millions of
    // bytes, cut down to a whole number.
    long long length = h.total_length;
    char label[160];
    std::snprintf(label, sizeof label, "Files: %s   Size: %s Mb   Length: %lld:%02lld:%02lld",
                  format_thousands(static_cast<long long>(h.browse.size())).c_str(),
                  format_thousands((long long)(h.total_size / 1000000)).c_str(), length / 3600,
                  length / 60 % 60, length % 60);
    app.view->set_text("lb_hotlist", label);
    app.view->set_enabled("bt_hotlist_browse", true);
    // The browse flag clears last, after the rows are shown and the browse button is enabled
    // again.
    app.nap.browsing = false;
}

} // namespace quavern
