#pragma once
// The menu bar: File, View, Actions and Help.
namespace quavern {

struct App;

void register_main_menus(App& app);

} // namespace quavern
