#pragma once
// The user-related menu items shared by the search and transfer menus.
#include <string>

namespace quavern {

struct App;

void menu_message_user(App& app, const std::string& user);
void menu_add_to_hotlist(App& app, const std::string& user);
void menu_browse_user(App& app, const std::string& user, int link_speed);
void menu_user_information(App& app, const std::string& user);

} // namespace quavern
