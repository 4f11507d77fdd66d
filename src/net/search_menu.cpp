// Search pane handlers: the form, the header buttons, tr_search gestures and its menu.
#include "core/app.h"
#include "net/search.h"
#include "net/transfer_user_actions.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// Null when nothing is selected (-1) or the index is past the results, as after a clear.
const SearchResult* selected_result(App& app) {
    int i = app.search.selected;
    if (i < 0 || i >= int(app.search.results.size())) return nullptr;
    return app.search.results[i].get();
}

void search_gesture(App& app, const UiEvent& e) {
    // Trees name the row by its place among the visible rows; the item id is of no use here.
    int row = e.row < 0 ? -1 : e.row;
    // A single right click selects the row and opens the menu; a double left click selects it and
    // asks for its download.
    if (e.button == 2 && e.clicks == 1) {
        app.search.selected = row;
        app.view->popup_menu("mn_search");
    } else if (e.button == 1 && e.clicks == 2) {
        app.search.selected = row;
        request_download(app, DownloadSource::search, row);
    }
}

const std::string* selected_user(App& app) {
    const SearchResult* r = selected_result(app);
    return r ? &r->user : nullptr;
}

// Items that talk to the server need a connection and a selection, Add to Hotlist needs only the
// selection, Browse is also off while a browse runs, and Clear is always on.
void search_menu_open(App& app, const UiEvent&) {
    bool on = online(app.nap);
    bool chosen = selected_result(app) != nullptr;
    app.view->set_enabled("mn_search_download", on && chosen);
    app.view->set_enabled("mn_search_message", on && chosen);
    app.view->set_enabled("mn_search_hotlist", chosen);
    app.view->set_enabled("mn_search_browse", on && chosen && !app.nap.browsing);
    app.view->set_enabled("mn_search_userinfo", on && chosen);
    app.view->set_enabled("mn_search_clear", true);
    show_ignore_items(app, "mn_search", selected_user(app));
}

// Runs an item's action on the selected result, when there is one.
UiHandler with_result(void (*action)(App&, const SearchResult&)) {
    return [action](App& app, const UiEvent&) {
        // Nothing happens when the selection no longer names a result.
        if (const SearchResult* r = selected_result(app)) action(app, *r);
    };
}

} // namespace

void register_search_handlers(App& app) {
    // The button and both text fields share this handler, which starts a search on Click or
    // Activate only.
    auto find = [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Click || e.kind == UiEvent::Activate) start_search(a);
    };
    on(app, "bt_search_find", find);
    on(app, "tx_search_artist", find);
    on(app, "tx_search_title", find);
    const char* headers[] = {"bt_search_filename",  "bt_search_filesize", "bt_search_bitrate",
                             "bt_search_freq",      "bt_search_length",   "bt_search_user",
                             "bt_search_connection"};
    // The header order matches compare_results's column numbers 0 to 6.
    for (int column = 0; column < 7; ++column)
        on(app, headers[column], [column](App& a, const UiEvent&) { set_search_sort(a, column); });
    on(app, "tr_search", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Gesture) search_gesture(a, e);
    });
    on(app, "mn_search", search_menu_open);
    on(app, "mn_search_download", [](App& a, const UiEvent&) {
        // The selection is checked again at click time rather than relying on the item's enabled
        // state.
        if (selected_result(a)) request_download(a, DownloadSource::search, a.search.selected);
    });
    on(app, "mn_search_message",
       with_result([](App& a, const SearchResult& r) { menu_message_user(a, r.user); }));
    on(app, "mn_search_hotlist",
       with_result([](App& a, const SearchResult& r) { menu_add_to_hotlist(a, r.user); }));
    on(app, "mn_search_browse", with_result([](App& a, const SearchResult& r) {
           menu_browse_user(a, r.user, r.link_speed);
       }));
    on(app, "mn_search_userinfo",
       with_result([](App& a, const SearchResult& r) { menu_user_information(a, r.user); }));
    on(app, "mn_search_clear", [](App& a, const UiEvent&) { clear_search_results(a); });
    register_ignore_items(app, "mn_search", selected_user);
}

} // namespace quavern
