/*
 * Keeps per-user private message windows in the console's slot array and opens or closes their
 * views. Opening makes one pass that looks both for a window whose user matches without regard to
 * case and for the first empty slot. The slot is filled before the view is told, so the print that
 * follows reaches the new window.
 */
#include "core/message_windows.h"

#include <strings.h>

#include "core/app.h"
#include "core/console.h"
#include "core/text.h"

namespace quavern {

MessageWindow* window_at(const App& app, int slot) {
    if (slot < 0 || slot >= int(app.console.windows.size())) return nullptr;
    return app.console.windows[slot].get();
}

int open_message_window(App& app, const std::string& user, const std::string* text) {
    auto& windows = app.console.windows;
    int free_slot = -1;
    for (int slot = 0; slot < int(windows.size()); ++slot) {
        if (!windows[slot]) {
            if (free_slot < 0) free_slot = slot;
            continue;
        }
        if (strcasecmp(windows[slot]->user.c_str(), user.c_str()) != 0) continue;
        // An existing window gets the text with no sound.
        if (text) msgwin_printf(app, slot, kind_plain, "<%s> %s\n", user.c_str(), text->c_str());
        return slot;
    }
    if (free_slot < 0) {
        // With every slot taken, a received text still shows, on the console.
        if (text) console_printf(app, kind_plain, "<%s> %s\n", user.c_str(), text->c_str());
        return -1;
    }
    // The message sound plays only when a received text opens a new window.
    if (text && app.settings.sounds_enabled) play_sound(app, 3);
    auto window = std::make_unique<MessageWindow>();
    window->user = user;
    windows[free_slot] = std::move(window);
    app.view->open_message_window(free_slot, "Messages From/To: " + to_display_charset(app, user),
                                  app.settings.parentless_msg_windows != 0);
    if (text) msgwin_printf(app, free_slot, kind_plain, "<%s> %s\n", user.c_str(), text->c_str());
    return free_slot;
}

void close_message_window(App& app, int slot) {
    auto& windows = app.console.windows;
    if (!window_at(app, slot)) return;
    windows[slot].reset();
    // Clears the menu's window choice as well, so it no longer names the emptied slot.
    if (app.console.menu_window == slot) app.console.menu_window = -1;
    app.view->close_message_window(slot);
}

} // namespace quavern
