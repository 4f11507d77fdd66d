/*
 * Keeps channel windows in ChatState::channels, a fixed array of max_channels slots whose index is
 * the window id used in widget names. Lookup by name ignores letter case and scans every slot.
 * Opening reuses the window holding that name or fills the first free slot. Closing frees the slot
 * and clears the ids that point to it, and the show_ functions redraw a window's widgets from its
 * Channel.
 */
#include "chat/channel_windows.h"

#include <cstdarg>
#include <cstdio>

#include "chat/members.h"
#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "net/wire.h"

namespace quavern {

Channel* channel_at(const App& app, int id) {
    // The range check comes first, so -1, used for "no window", gives null.
    if (id < 0 || id >= max_channels) return nullptr;
    return app.chat.channels[id].get();
}

int find_channel(const App& app, std::string_view name) {
    for (int id = 0; id < max_channels; ++id) {
        const Channel* c = app.chat.channels[id].get();
        if (c && compare_nicks(c->name, name) == 0) return id;
    }
    return -1;
}

int open_channel(App& app, const std::string& name) {
    int id = find_channel(app, name);
    // With slots 0 and 2 taken, slot 1 is chosen; the loop stops as soon as id is set.
    if (id < 0) {
        for (int free = 0; free < max_channels && id < 0; ++free)
            if (!app.chat.channels[free]) id = free;
        if (id < 0) return -1;
        app.chat.channels[id] = std::make_unique<Channel>();
        app.chat.channels[id]->name = name;
    }
    // The view opens the window for a new slot and a reused one alike.
    app.view->open_channel_window(id, "Channel: " + to_display_charset(app, name));
    return id;
}

void close_channel(App& app, int id) {
    Channel* c = channel_at(app, id);
    if (!c) return;
    // We leave on the server only while joined and connected; a greyed window closes silently.
    if (c->joined && online(app.nap)) send_message(app, 401, "%s", c->name.c_str());
    // Cleared so a window that later reuses this slot inherits neither a pending error nor the
    // member menu.
    if (app.chat.asking == id) app.chat.asking = -1;
    if (app.chat.menu_channel == id) app.chat.menu_channel = -1;
    app.chat.channels[id].reset();
    app.view->close_channel_window(id);
}

void chanwin_printf(App& app, int id, int kind, const char* format, ...) {
    Channel* c = channel_at(app, id);
    if (!c) return;
    char line[5000];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts lines longer than 4999 bytes; kept is passed on as the area's kept-text
    // counter.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    area_printf(app, channel_area(id), c->kept, kind, "%s", line);
}

void show_members(App& app, int id) {
    Channel* c = channel_at(app, id);
    if (!c) return;
    std::vector<std::string> rows;
    rows.reserve(c->members.size());
    for (const ChannelMember& m : c->members)
        rows.push_back(to_display_charset(app, member_row(m)));
    std::string list = channel_widget("ls_channel_users", id);
    app.view->list_clear(list);
    app.view->list_append(list, rows);
    // A whole redraw brings the view up to date, ending any deferred redraw.
    c->view_stale = false;
    show_member_count(app, id);
}

void show_member_count(App& app, int id) {
    if (Channel* c = channel_at(app, id))
        app.view->set_text(channel_widget("lb_channel_users", id),
                           std::to_string(c->members.size()) + " members");
}

void show_topic(App& app, int id) {
    if (Channel* c = channel_at(app, id))
        app.view->set_text(channel_widget("tx_channel_topic", id),
                           to_display_charset(app, c->topic));
}

void show_joined_state(App& app, int id) {
    Channel* c = channel_at(app, id);
    if (!c) return;
    app.view->set_enabled(channel_widget("mt_channel_input", id), c->joined);
    app.view->set_enabled(channel_widget("ls_channel_users", id), c->joined);
}

} // namespace quavern
