/*
 * Registers the menu bar's handlers. File and Actions enable their items from the connection state
 * and settings each time they open. View items switch among seven panes, and Help items open pages
 * on the desktop. The Actions items prompt for a user name and act only on a non-empty answer.
 * change_password asks for the current password and checks it, then sends the new one to the
 * server and saves it. new_version_item runs the update-check hook and maps a negative, zero or
 * positive result to an error text, a no-newer-version note or the new-version question.
 */
#include "app/main_menus.h"

#include <string>

#include "app/message_menu.h"
#include "app/prefs_dialog.h"
#include "core/app.h"
#include "core/dialogs.h"
#include "core/message_windows.h"
#include "core/new_version.h"
#include "core/panes.h"
#include "core/spawn.h"
#include "core/text.h"
#include "net/connection.h"
#include "net/transfer_user_actions.h"
#include "net/wire.h"
#include "transfer/shared_index.h"

namespace quavern {

namespace {

// The order gives each item its pane number, 0 to 6, used by the loop below.
constexpr const char* view_items[] = {"mn_view_status",  "mn_view_server",   "mn_view_search",
                                      "mn_view_hotlist", "mn_view_transfer", "mn_view_library",
                                      "mn_view_player"};

// Sibling applications' pages, stored scrambled like the home page.
constexpr const char* radio_page =
    "57=7=1<4<1>257<7>2=756<5=4>0=5<1?0<556=6>2<5>6<1>5>1575772>0>4>4=0";
// Both strings are passed through unscramble_text only when their item is clicked.
constexpr const char* tagger_page =
    "57>2<5<7<7<1>457<7>2=756<5=4>0=5<1?0<556=6>2<5>6<1>5>1575772>0>4>4=0";

// A prompt with an empty field and OK/Cancel; `typed` is emptied unless OK was pressed.
int prompt(App& app, const char* title, const char* message, const char* ok, bool secret,
           std::string& typed) {
    AskRequest r;
    r.parent = "wn_base";
    r.title = title;
    r.message = message;
    r.text = "";
    r.button1 = ok;
    r.button2 = "Cancel";
    r.secret = secret;
    // Button 0 is OK; any other answer empties `typed`, so callers can test for an empty string.
    int button = ask_dialog(app, r, &typed);
    if (button != 0) typed.clear();
    return button;
}

std::string prompt_name(App& app, const char* title, const char* message, const char* ok) {
    std::string name;
    prompt(app, title, message, ok, false, name);
    return name;
}

void change_password(App& app) {
    std::string typed;
    if (prompt(app, "Change Password", "Enter your current password:", "OK", true, typed) != 0)
        return;
    // The typed current password must equal what stored_password yields from the settings.
    if (typed != stored_password(app.settings.password)) {
        message_box(app, "wn_base", "Password doesn't match !");
        return;
    }
    // `typed` is reused for the new password; a Cancel here leaves the stored password untouched.
    if (prompt(app, "Change Password", "Enter your new password:", "OK", true, typed) != 0) return;
    store_password(app.settings.password, typed);
    // The server is told the new password with message 701 before the settings are saved.
    send_message(app, 701, "%s", stored_password(app.settings.password).c_str());
    save_settings(app);
}

void file_menu(App& app) {
    const Settings& s = app.settings;
    // Connecting needs a user name and a password and no connection already under way.
    app.view->set_enabled("mn_file_connect",
                          s.user_name[0] && s.password[0] && app.nap.state == nap_idle);
    app.view->set_enabled("mn_file_disconnect", app.nap.state != nap_idle);
    app.view->set_enabled("mn_file_changepass", app.nap.state == nap_logged_in);
}

void actions_menu(App& app) {
    // A redirector connection counts as not on line; browsing is also disabled while a browse
    // runs.
    bool on_line = app.nap.state == nap_logged_in && app.nap.kind != kind_redirector;
    app.view->set_enabled("mn_actions_message", on_line);
    app.view->set_enabled("mn_actions_browse", on_line && !app.nap.browsing);
    app.view->set_enabled("mn_actions_userinfo", on_line);
    app.view->set_enabled("mn_actions_rescan", app.settings.share_enabled != 0);
}

void connect_item(App& app) {
    if (app.nap.state != nap_idle) return;
    request_connect(app, app.settings.server_host, int(app.settings.server_port),
                    int(app.settings.server_type));
    if (app.settings.auto_switch) app.view->switch_pane(pane_status);
}

void message_item(App& app) {
    std::string name = prompt_name(app, "Message User", "Enter the user name to message:", "OK");
    if (!name.empty()) open_message_window(app, name, nullptr);
}

void userinfo_item(App& app) {
    std::string name = prompt_name(app, "User Info", "Enter the user name:", "OK");
    if (!name.empty() && online(app.nap)) send_message(app, 603, "%s", name.c_str());
}

void hotlist_item(App& app) {
    std::string name = prompt_name(app, "Add to Hot List", "Enter the user name to add:", "Add");
    if (!name.empty()) menu_add_to_hotlist(app, name);
}

void browse_item(App& app) {
    if (app.nap.browsing) return;
    std::string name = prompt_name(app, "Browse Files", "Enter the user name to browse:", "OK");
    // The answer may come after a disconnection or another browse began meanwhile.
    if (!name.empty()) menu_browse_user(app, name, 0);
}

void new_version_item(App& app) {
    // A second check returns 0 at once, which would read as "no newer version".
    if (app.servers.update_running)
        return message_box(app, "wn_base", "An update check is already running");
    // With no hook the result is -1, so it is handled as an error.
    int result = app.hooks.check_for_update ? app.hooks.check_for_update(app) : -1;
    if (app.closing) return; // the window closed while the check waited
    if (result < 0) {
        // The hook can turn a negative code into a text; otherwise a fixed text is shown.
        std::string text = app.hooks.update_error_text ? app.hooks.update_error_text(result)
                                                       : "The update check is not available !";
        message_box(app, "wn_base", "%s", text.c_str());
    } else if (result == 0) {
        message_box(app, "wn_base", "There is no newer version of Quavern");
    } else {
        ask_new_version(app);
    }
}

} // namespace

void register_main_menus(App& app) {
    on(app, "mn_file", [](App& a, const UiEvent&) { file_menu(a); });
    on(app, "mn_actions", [](App& a, const UiEvent&) { actions_menu(a); });

    on(app, "mn_file_connect", [](App& a, const UiEvent&) { connect_item(a); });
    on(app, "mn_file_disconnect", [](App& a, const UiEvent&) {
        // Disconnects only when a connection exists.
        if (a.nap.state != nap_idle) disconnect(a);
    });
    on(app, "mn_file_preferences", [](App& a, const UiEvent&) { open_preferences(a, 1); });
    on(app, "mn_file_changepass", [](App& a, const UiEvent&) { change_password(a); });
    on(app, "mn_file_exit", [](App& a, const UiEvent&) { a.view->close_window("wn_base"); });

    // Each handler captures its own pane number by value.
    for (int pane = 0; pane < 7; ++pane)
        on(app, view_items[pane], [pane](App& a, const UiEvent&) { a.view->switch_pane(pane); });

    on(app, "mn_actions_message", [](App& a, const UiEvent&) { message_item(a); });
    on(app, "mn_actions_userinfo", [](App& a, const UiEvent&) { userinfo_item(a); });
    on(app, "mn_actions_hotlist", [](App& a, const UiEvent&) { hotlist_item(a); });
    on(app, "mn_actions_browse", [](App& a, const UiEvent&) { browse_item(a); });
    on(app, "mn_actions_rescan", [](App& a, const UiEvent&) { start_share_index(a); });

    on(app, "mn_help_homepage",
       [](App&, const UiEvent&) { open_with_desktop(home_page_address()); });
    on(app, "mn_help_newversion", [](App& a, const UiEvent&) { new_version_item(a); });
    on(app, "mn_help_about", [](App& a, const UiEvent&) { show_about(a); });
    on(app, "mn_help_radio",
       [](App&, const UiEvent&) { open_with_desktop(unscramble_text(radio_page)); });
    on(app, "mn_help_tagger",
       [](App&, const UiEvent&) { open_with_desktop(unscramble_text(tagger_page)); });
    // The About dialog's address label opens the same home page as the Help item.
    on(app, "lb_about_url", [](App&, const UiEvent&) { open_with_desktop(home_page_address()); });
    register_message_menu(app);
}

} // namespace quavern
