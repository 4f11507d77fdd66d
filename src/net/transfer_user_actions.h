#pragma once
// The user-related menu items shared by the search and transfer menus.
#include <string>

namespace quavern {

struct App;

void menu_message_user(App& app, const std::string& user);
void menu_add_to_hotlist(App& app, const std::string& user);
void menu_browse_user(App& app, const std::string& user, int link_speed);
void menu_user_information(App& app, const std::string& user);

// "Ignore User" (<menu>_ignore) and "Stop Ignoring" (<menu>_unignore): each is enabled only
// when it would change something for `user` (null: no user picked).
void show_ignore_items(App& app, const std::string& menu, const std::string* user);
// Registers both items of `menu`; `user` gives the user the menu was opened for, or null.
void register_ignore_items(App& app, const std::string& menu, const std::string* (*user)(App& app));

} // namespace quavern
