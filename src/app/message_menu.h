#pragma once
// mn_msg: the pop-up menu of a message window's text, about that window's user.
namespace quavern {

struct App;

void register_message_menu(App& app);

} // namespace quavern
