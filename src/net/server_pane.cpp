// The Server pane: Connect, the header buttons, the gestures on ls_server and its menu.
#include "core/app.h"
#include "core/dialogs.h"
#include "core/panes.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/connection.h"
#include "net/server_list.h"

namespace quavern {

namespace {

// Returns null for any index outside the table, such as -1 when no row is selected, so callers
// test the result before use.
const ServerEntry* selected_server(const App& app) {
    int i = app.servers.selected;
    if (i < 0 || i >= int(app.servers.entries.size())) return nullptr;
    return app.servers.entries[std::size_t(i)].get();
}

// Only the first character of each field is tested, so both fields simply have to be non-empty.
bool account_set(const App& app) {
    return app.settings.user_name[0] && app.settings.password[0];
}

// A press on a row selects it and copies it into the host and port fields.
void select_server(App& app, int row) {
    app.servers.selected = row;
    const ServerEntry* e = selected_server(app);
    if (!e) return;
    // Rows from servers.txt (kind 2) connect to their address; built-in rows carry only a host.
    const std::string& host = e->kind == 2 && !e->address.empty() ? e->address : e->host;
    app.view->set_text("tx_server_host", to_display_charset(app, host));
    app.view->set_value("ni_server_port", e->port);
}

void server_gesture(App& app, const UiEvent& e) {
    if (e.kind != UiEvent::Gesture) return;
    // Selecting first makes a right-click menu act on the row under the pointer.
    select_server(app, e.row);
    if (e.button == 2 && e.clicks == 1)
        app.view->popup_menu("mn_server");
    else if (e.button == 1 && e.clicks == 2 && selected_server(app))
        connect_to_server_fields(app);
}

void server_menu_open(App& app, const UiEvent&) {
    const ServerEntry* e = selected_server(app);
    // Both items are refreshed at each opening; the default item stays off when no row is selected
    // or the row is already the default.
    app.view->set_enabled("mn_server_connect", account_set(app) && e);
    app.view->set_enabled("mn_server_default", e && e->special != server_default);
}

void set_server_sort(App& app, int column) {
    // A click on the header of the current column, or on any header of an empty table, changes
    // nothing.
    if (app.servers.entries.empty() || int(app.settings.server_list_sort) == column) return;
    app.settings.server_list_sort = std::uint32_t(column);
    sort_server_list(app);
    show_server_list(app);
}

} // namespace

void connect_to_server_fields(App& app) {
    if (!account_set(app)) {
        message_box(app, "wn_base", "You need to set your account information first !\n");
        return;
    }
    // The host is capped at 199 bytes; an empty host or a port of 0 returns without a message.
    std::string host = from_display_charset(app, app.view->text("tx_server_host")).substr(0, 199);
    int port = app.view->value("ni_server_port");
    if (host.empty() || port == 0) return;
    if (app.nap.state != nap_idle) disconnect(app);
    // The redirector's own name chooses the redirector kind of connection; any other host is
    // treated as a direct server.
    request_connect(app, host, port, host == redirector_host() ? kind_redirector : kind_server);
    if (app.settings.auto_switch) app.view->switch_pane(pane_status);
}

void set_default_server(App& app) {
    ServerListState& list = app.servers;
    const ServerEntry* chosen = selected_server(app);
    if (!chosen) return;
    Settings& s = app.settings;
    s.server_type = std::uint32_t(chosen->kind);
    set_field(s.server_host, chosen->host);
    s.server_port = std::uint32_t(chosen->port);
    // Only the first default row is demoted; then the selected row is promoted unless it is the
    // redirector, which keeps its own mark.
    for (auto& e : list.entries)
        if (e->special == server_default) {
            e->special = server_listed;
            break;
        }
    // list.selected is in range here because selected_server returned a row for it.
    ServerEntry& entry = *list.entries[std::size_t(list.selected)];
    if (entry.special != server_redirector) entry.special = server_default;
    sort_server_list(app);
    show_server_list(app);
}

void register_server_list_handlers(App& app) {
    auto connect = [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Click || e.kind == UiEvent::Activate) connect_to_server_fields(a);
    };
    on(app, "bt_server_connect", connect);
    on(app, "tx_server_host", connect);
    on(app, "bt_server_download", [](App& a, const UiEvent&) {
        const ServerListState& s = a.servers;
        // Empty or zero overrides in the state fall back to directory_host() and port 80.
        download_server_list(a, s.directory_host.empty() ? directory_host() : s.directory_host,
                             s.directory_port ? s.directory_port : 80);
    });
    const char* headers[] = {"bt_server_server",  "bt_server_ip",    "bt_server_port",
                             "bt_server_network", "bt_server_users", "bt_server_files",
                             "bt_server_gigs"};
    // The header order gives each button the column number that compare_column expects.
    for (int column = 0; column < 7; ++column)
        on(app, headers[column], [column](App& a, const UiEvent&) { set_server_sort(a, column); });
    on(app, "ls_server", server_gesture);
    on(app, "mn_server", server_menu_open);
    on(app, "mn_server_connect", [](App& a, const UiEvent&) {
        if (selected_server(a)) connect_to_server_fields(a);
    });
    on(app, "mn_server_default", [](App& a, const UiEvent&) { set_default_server(a); });
}

} // namespace quavern
