/*
 * Implements the user actions that the search and transfer context menus share: messaging,
 * hotlist, browsing, user information and ignoring. Each action that talks to the server first
 * checks that it is online, then works through the App's view, hooks and message sending. The
 * ignore items are enabled per menu by show_ignore_items and wired once by register_ignore_items,
 * whose callback supplies the user only when an item fires.
 */
#include "net/transfer_user_actions.h"

#include "core/app.h"
#include "core/message_windows.h"
#include "core/panes.h"
#include "core/text.h"
#include "net/ignore_list.h"
#include "net/wire.h"

namespace quavern {

namespace {}

void menu_message_user(App& app, const std::string& user) {
    if (online(app.nap)) open_message_window(app, user, nullptr);
}

void show_ignore_items(App& app, const std::string& menu, const std::string* user) {
    bool ignored = user && is_ignored(app, *user);
    // Ignore needs a non-empty user not yet ignored, and Stop Ignoring needs an ignored one, so a
    // null user disables both.
    app.view->set_enabled(menu + "_ignore", user && !user->empty() && !ignored);
    app.view->set_enabled(menu + "_unignore", ignored);
}

void register_ignore_items(App& app, const std::string& menu,
                           const std::string* (*user)(App& app)) {
    on(app, menu + "_ignore", [user](App& a, const UiEvent&) {
        // The user is looked up when the item is chosen, not at registration; a null answer does
        // nothing.
        if (const std::string* u = user(a)) ignore_user(a, std::string(*u));
    });
    on(app, menu + "_unignore", [user](App& a, const UiEvent&) {
        if (const std::string* u = user(a)) unignore_user(a, std::string(*u));
    });
}

void menu_add_to_hotlist(App& app, const std::string& user) {
    if (app.settings.auto_switch) app.view->switch_pane(pane_hotlist);
    if (app.hooks.add_to_hotlist) app.hooks.add_to_hotlist(app, user);
}

void menu_browse_user(App& app, const std::string& user, int link_speed) {
    // Nothing happens offline or while a browse is already under way.
    if (!online(app.nap) || app.nap.browsing) return;
    app.view->set_text("tx_hotlist_user", to_display_charset(app, user));
    app.hotlist.browsed_link_speed = link_speed;
    if (app.hooks.browse_program_mode) app.hooks.browse_program_mode(app);
    app.view->switch_pane(pane_hotlist);
}

void menu_user_information(App& app, const std::string& user) {
    // Message 603 asks the server about the user; nothing is sent while offline.
    if (online(app.nap)) send_message(app, 603, "%s", user.c_str());
}

} // namespace quavern
