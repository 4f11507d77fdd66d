// Hot List pane handlers: its buttons, header buttons, gestures and the two pop-up menus.
#include "core/app.h"
#include "core/text.h"
#include "net/hotlist.h"
#include "net/transfer_user_actions.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// Returns the entry under the row selection, or null when the selection is -1 or past the end, so
// each caller that acts on a row checks for null first.
HotlistEntry* selected_entry(App& app) {
    int i = app.hotlist.selected;
    auto& entries = app.hotlist.entries;
    return i >= 0 && i < int(entries.size()) ? entries[i].get() : nullptr;
}

// True only when the browse selection is in range and its slot holds an entry; the menu items and
// downloads need both.
bool browse_selected(App& app) {
    int i = app.hotlist.selected_browse;
    auto& browse = app.hotlist.browse;
    return i >= 0 && i < int(browse.size()) && browse[i];
}

// Browses the selected user when that still makes sense; the pane is already shown.
void browse_selected_user(App& app) {
    HotlistEntry* e = selected_entry(app);
    // Nothing happens for an offline entry, without a connection, or while a browse is still
    // running.
    if (!e || !e->online || !online(app.nap) || app.nap.browsing) return;
    // The stored name is put into the user field in the display charset, and the entry's link
    // speed is kept before the browse starts.
    app.view->set_text("tx_hotlist_user", to_display_charset(app, e->name));
    app.hotlist.browsed_link_speed = e->link_speed;
    start_browse(app, true);
}

// A right click picks the row (or none) and opens the menu; a double click picks it and acts.
void row_gesture(App& app, const UiEvent& e, int& selected, const char* menu,
                 void (*act)(App&, int)) {
    // Any negative row, such as a click below the last row, becomes -1, which selected_entry and
    // browse_selected read as no selection.
    int row = e.row < 0 ? -1 : e.row;
    // A right single click moves the selection before the menu pops up, so the menu is enabled for
    // the clicked row; on empty space it clears the selection instead.
    if (e.button == 2 && e.clicks == 1) {
        selected = row;
        app.view->popup_menu(menu);
    } else if (e.button == 1 && e.clicks == 2) {
        // A left double click also moves the selection, then runs the pane's action on that row;
        // other buttons and click counts do nothing.
        selected = row;
        act(app, row);
    }
}

// Name source for the hot-list ignore items: the selected entry's name, or null when no row is
// selected.
const std::string* selected_name(App& app) {
    HotlistEntry* e = selected_entry(app);
    return e ? &e->name : nullptr;
}

// Name source for the browse ignore items; an empty browsed user counts as none.
const std::string* browsed_user(App& app) {
    return app.hotlist.browsed_user.empty() ? nullptr : &app.hotlist.browsed_user;
}

// Browse needs a connection, an online entry and no browse running; message needs a connection and
// an online entry; user info only a connection and an entry; alert and remove need just an entry,
// and the alert check mirrors its flag.
void hotlist_menu_open(App& app, const UiEvent&) {
    bool on = online(app.nap);
    HotlistEntry* e = selected_entry(app);
    View& v = *app.view;
    v.set_enabled("mn_hotlist_browse", on && e && !app.nap.browsing && e->online);
    v.set_enabled("mn_hotlist_message", on && e && e->online);
    v.set_enabled("mn_hotlist_userinfo", on && e);
    v.set_enabled("mn_hotlist_alert", e != nullptr);
    v.set_checked("mn_hotlist_alert", e && e->alert);
    v.set_enabled("mn_hotlist_remove", e != nullptr);
    show_ignore_items(app, "mn_hotlist", selected_name(app));
}

// The four server-bound items need both a connection and a chosen file; adding to the hot list
// needs only a chosen file.
void browse_menu_open(App& app, const UiEvent&) {
    bool on = online(app.nap);
    bool chosen = browse_selected(app);
    View& v = *app.view;
    for (const char* item :
         {"mn_browse_download", "mn_browse_message", "mn_browse_userinfo", "mn_browse_refresh"})
        v.set_enabled(item, on && chosen);
    v.set_enabled("mn_browse_hotlist", chosen);
    show_ignore_items(app, "mn_browse", browsed_user(app));
}

// Wraps an entry action as a handler that runs only while a row is selected, so the action can
// take the entry by reference.
UiHandler with_entry(void (*action)(App&, HotlistEntry&)) {
    return [action](App& app, const UiEvent&) {
        if (HotlistEntry* e = selected_entry(app)) action(app, *e);
    };
}

void register_menus(App& app) {
    on(app, "mn_hotlist", hotlist_menu_open);
    on(app, "mn_hotlist_browse", [](App& a, const UiEvent&) { browse_selected_user(a); });
    // Online is checked again at click time, since the entry may have gone offline after the menu
    // was enabled.
    on(app, "mn_hotlist_message", with_entry([](App& a, HotlistEntry& e) {
           if (e.online) menu_message_user(a, e.name);
       }));
    on(app, "mn_hotlist_userinfo",
       with_entry([](App& a, HotlistEntry& e) { menu_user_information(a, e.name); }));
    // Toggle and remove receive the raw selection index, -1 included.
    on(app, "mn_hotlist_alert",
       [](App& a, const UiEvent&) { toggle_hotlist_alert(a, a.hotlist.selected); });
    on(app, "mn_hotlist_remove",
       [](App& a, const UiEvent&) { remove_hotlist_entry(a, a.hotlist.selected); });
    register_ignore_items(app, "mn_hotlist", selected_name);
    register_ignore_items(app, "mn_browse", browsed_user);

    on(app, "mn_browse", browse_menu_open);
    // Connection and selection are checked again at click time rather than relying on the item's
    // enabled state.
    on(app, "mn_browse_download", [](App& a, const UiEvent&) {
        if (online(a.nap) && browse_selected(a))
            request_download(a, DownloadSource::browse, a.hotlist.selected_browse);
    });
    // These three use the browsed user's name, not the chosen file, and pass it on as it is.
    on(app, "mn_browse_message",
       [](App& a, const UiEvent&) { menu_message_user(a, a.hotlist.browsed_user); });
    on(app, "mn_browse_hotlist",
       [](App& a, const UiEvent&) { add_to_hotlist(a, a.hotlist.browsed_user); });
    on(app, "mn_browse_userinfo",
       [](App& a, const UiEvent&) { menu_user_information(a, a.hotlist.browsed_user); });
    on(app, "mn_browse_refresh", [](App& a, const UiEvent&) {
        // Refresh repeats the browse of the current user; with no connection or no browsed user it
        // does nothing.
        if (!online(a.nap) || a.hotlist.browsed_user.empty()) return;
        a.view->set_text("tx_hotlist_user", to_display_charset(a, a.hotlist.browsed_user));
        start_browse(a, true);
    });
}

} // namespace

// Wires the pane's buttons, the header buttons, the two list gestures and both menus, and fills
// the two app hooks so other code can add to the hot list and start a browse.
void register_hotlist_handlers(App& app) {
    on(app, "bt_hotlist_add", [](App& a, const UiEvent&) {
        // The typed name is converted from the display charset before it is added.
        add_to_hotlist(a, from_display_charset(a, a.view->text("tx_hotlist_user")));
    });
    // The browse button and the user field share one handler; only a click or an activation starts
    // a browse, and any other event kind is ignored.
    auto browse = [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Click || e.kind == UiEvent::Activate) start_browse(a, false);
    };
    on(app, "bt_hotlist_browse", browse);
    on(app, "tx_hotlist_user", browse);
    on(app, "bt_hotlist_user", [](App& a, const UiEvent&) { hotlist_header(a, false); });
    on(app, "bt_hotlist_connection", [](App& a, const UiEvent&) { hotlist_header(a, true); });
    const char* headers[] = {"bt_hotlist_filename", "bt_hotlist_filesize", "bt_hotlist_bitrate",
                             "bt_hotlist_freq", "bt_hotlist_length"};
    // Each header button gets its index in headers as its column: 0 filename, 1 size, 2 bitrate, 3
    // frequency, 4 length; the lambda captures it by value so each keeps its own.
    for (int column = 0; column < 5; ++column)
        on(app, headers[column], [column](App& a, const UiEvent&) { set_browse_sort(a, column); });
    // A double click on a hot-list row browses that user; the row argument is unused because
    // row_gesture has just made it the selection.
    on(app, "tr_hotlist", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::Gesture) return;
        row_gesture(a, e, a.hotlist.selected, "mn_hotlist",
                    [](App& app, int) { browse_selected_user(app); });
    });
    // A double click on a browse row passes the clicked row straight to request_download.
    on(app, "ls_hotlist", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::Gesture) return;
        row_gesture(a, e, a.hotlist.selected_browse, "mn_browse",
                    [](App& app, int row) { request_download(app, DownloadSource::browse, row); });
    });
    register_menus(app);

    // The hooks give other code these two actions; the program-mode browse always starts with
    // true.
    app.hooks.add_to_hotlist = [](App& a, const std::string& name) { add_to_hotlist(a, name); };
    app.hooks.browse_program_mode = [](App& a) { start_browse(a, true); };
}

} // namespace quavern
