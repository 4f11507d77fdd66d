#include "app/message_menu.h"

#include "core/app.h"
#include "core/message_windows.h"
#include "net/transfer_user_actions.h"

namespace quavern {

namespace {

// The user of the window whose text was right-clicked; null when that window is gone.
const std::string* recorded_user(App& app) {
    const MessageWindow* w = window_at(app, app.console.menu_window);
    return w ? &w->user : nullptr;
}

void menu_state(App& app) {
    app.view->set_enabled("mn_msg_hotlist", recorded_user(app) != nullptr);
    app.view->set_enabled("mn_msg_browse", online(app.nap));
    app.view->set_enabled("mn_msg_userinfo", online(app.nap));
    show_ignore_items(app, "mn_msg", recorded_user(app));
}

} // namespace

void register_message_menu(App& app) {
    on(app, "mn_msg", [](App& a, const UiEvent&) { menu_state(a); });
    on(app, "mn_msg_hotlist", [](App& a, const UiEvent&) {
        if (const std::string* user = recorded_user(a)) menu_add_to_hotlist(a, *user);
    });
    on(app, "mn_msg_browse", [](App& a, const UiEvent&) {
        // This item keeps the link speed of the last browse.
        if (const std::string* user = recorded_user(a))
            menu_browse_user(a, *user, a.hotlist.browsed_link_speed);
    });
    on(app, "mn_msg_userinfo", [](App& a, const UiEvent&) {
        if (const std::string* user = recorded_user(a)) menu_user_information(a, *user);
    });
    register_ignore_items(app, "mn_msg", recorded_user);
}

} // namespace quavern
