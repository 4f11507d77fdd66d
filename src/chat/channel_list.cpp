/*
 * Runs the Channels pane. A refresh sends 617 and sets list_requested, and 618 entries collect in
 * ChatState::arriving. The closing 617 moves them into list, sorts by the chosen column and
 * redraws the pane. Header buttons re-sort the shown list, and joins come from the name field or a
 * double-click on a row.
 */
#include "chat/channel_list.h"

#include <algorithm>

#include "chat/channel_commands.h"
#include "chat/channel_message.h"
#include "chat/members.h"
#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "net/wire.h"

namespace quavern {

namespace {

// Three-way compare on column 1 users or column 2 topic. Ties there, and any other column, fall
// back to the name with letter case ignored.
int compare(const ChannelListing& a, const ChannelListing& b, int column) {
    if (column == 1 && a.users != b.users) return a.users < b.users ? -1 : 1;
    if (column == 2)
        if (int c = compare_nicks(a.topic, b.topic); c != 0) return c;
    return compare_nicks(a.name, b.name);
}

// An empty name does nothing; offline, only a console notice is printed.
void join_named(App& app, const std::string& name) {
    if (name.empty()) return;
    if (!online(app.nap)) return console_printf(app, kind_status, "* You're not connected !\n");
    join_channel(app, name);
}

void join_typed(App& app) {
    std::string typed = from_display_charset(app, app.view->text("tx_channels_name"));
    // One name: a space would end it on the wire.
    MessageTokens t = tokenize(typed);
    join_named(app, t[0]);
}

void list_gesture(App& app, const UiEvent& e) {
    const auto& list = app.chat.list;
    // Only a left double-click on a row in range joins; the row indexes list in its sorted order,
    // the order the pane shows.
    if (e.button != 1 || e.clicks != 2 || e.row < 0 || e.row >= int(list.size())) return;
    join_named(app, list[e.row].name);
}

void sort_by(App& app, int column) {
    ChatState& chat = app.chat;
    // The same header again turns the order around.
    chat.list_descending = chat.list_sort == column ? !chat.list_descending : false;
    chat.list_sort = column;
    sort_listings(chat.list, column, chat.list_descending);
    show_channel_list(app);
}

} // namespace

void request_channel_list(App& app) {
    app.chat.list_requested = true;
    app.chat.arriving.clear();
    app.view->set_text("lb_channels", "Loading...");
    // Drops any half-received listing before 617 goes out with an empty payload.
    send_message(app, 617, "%s", "");
}

void channel_listing_event(App& app, const ChannelEvent& e) {
    ChatState& chat = app.chat;
    // Listings nobody asked for are dropped, and 618s past max_channel_listings are discarded.
    if (!chat.list_requested) return;
    if (e.kind == ChannelEventKind::listing) {
        if (chat.arriving.size() < max_channel_listings)
            chat.arriving.push_back({e.channel, e.files, e.text});
        return;
    }
    // The list's end: further listings are ignored until the next request.
    chat.list_requested = false;
    chat.list = std::move(chat.arriving);
    chat.arriving.clear();
    sort_listings(chat.list, chat.list_sort, chat.list_descending);
    show_channel_list(app);
}

void sort_listings(std::vector<ChannelListing>& list, int column, bool descending) {
    // descending flips the comparison rather than reversing the result, so the stable sort keeps
    // equal keys in their earlier order in both directions.
    std::stable_sort(list.begin(), list.end(),
                     [&](const ChannelListing& a, const ChannelListing& b) {
                         int c = compare(a, b, column);
                         return descending ? c > 0 : c < 0;
                     });
}

void show_channel_list(App& app) {
    std::vector<std::string> rows;
    rows.reserve(app.chat.list.size());
    // Each row is name, users and topic, separated by tabs and converted to the display charset.
    for (const ChannelListing& c : app.chat.list)
        rows.push_back(
            to_display_charset(app, c.name + "\t" + std::to_string(c.users) + "\t" + c.topic));
    app.view->list_clear("ls_channels");
    app.view->list_append("ls_channels", rows);
    app.view->set_text("lb_channels", "Channels: " + std::to_string(app.chat.list.size()));
}

void register_channel_pane(App& app) {
    on(app, "bt_channels_refresh", [](App& a, const UiEvent&) {
        if (!online(a.nap)) return console_printf(a, kind_status, "* You're not connected !\n");
        request_channel_list(a);
    });
    on(app, "bt_channels_join", [](App& a, const UiEvent&) { join_typed(a); });
    on(app, "tx_channels_name", [](App& a, const UiEvent&) { join_typed(a); });
    on(app, "ls_channels", list_gesture);
    on(app, "bt_channels_channel", [](App& a, const UiEvent&) { sort_by(a, 0); });
    on(app, "bt_channels_users", [](App& a, const UiEvent&) { sort_by(a, 1); });
    on(app, "bt_channels_topic", [](App& a, const UiEvent&) { sort_by(a, 2); });
}

} // namespace quavern
