/*
 * Wires the channel code into the app. register_chat installs the network hooks (messages,
 * commands, login, disconnect, end of frames) and binds handlers for the channel windows, their
 * member lists and pop-up menu, and the Channels pane. Window events carry the window id in row or
 * value. The member menu works through menu_channel and menu_nick: a gesture on the list sets
 * them, and each menu item looks the member up again.
 */
#include "chat/chat.h"

#include <algorithm>

#include "chat/channel_commands.h"
#include "chat/channel_events.h"
#include "chat/channel_list.h"
#include "chat/channel_windows.h"
#include "core/app.h"
#include "core/console_input.h"
#include "core/panes.h"
#include "core/spawn.h"
#include "core/text.h"
#include "net/transfer_user_actions.h"

namespace quavern {

namespace {

void input_line(App& app, const UiEvent& e) {
    // For input events, row carries the window id.
    Channel* c = channel_at(app, e.row);
    if (!c) return;
    // Activate passes the typed line to the channel's commands. The up key hands the current text
    // to history_up; any other key steps down.
    if (e.kind == UiEvent::Activate) {
        enter_channel_line(app, e.row, app.view->input_text(channel_area(e.row)));
    } else if (e.kind == UiEvent::Key) {
        auto shown =
            e.value == key_up
                ? history_up(c->history,
                             from_display_charset(app, app.view->input_text(channel_area(e.row))))
                : history_down(c->history);
        // Nothing changes when the history has no entry to show.
        if (shown) app.view->set_input_text(channel_area(e.row), to_display_charset(app, *shown));
    }
}

// The member a gesture or the menu designates; null when gone.
const ChannelMember* menu_member(const App& app) {
    // The member is looked up by nick rather than row because the list may change between the
    // gesture and the menu choice. The comparison is exact, not case-insensitive.
    const Channel* c = channel_at(app, app.chat.menu_channel);
    if (!c || app.chat.menu_nick.empty()) return nullptr;
    for (const ChannelMember& m : c->members)
        if (m.nick == app.chat.menu_nick) return &m;
    return nullptr;
}

void member_gesture(App& app, const UiEvent& e) {
    // For the member list, value carries the window id and row the clicked row, which may fall
    // outside the list.
    Channel* c = channel_at(app, e.value);
    if (!c) return;
    app.chat.menu_channel = e.value;
    bool on_row = e.row >= 0 && e.row < int(c->members.size());
    app.chat.menu_nick = on_row ? c->members[e.row].nick : std::string();
    // A right single click opens the menu even off a row, with an empty nick so menu_state greys
    // the member items. A left double-click on a row opens a message to that member.
    if (e.button == 2 && e.clicks == 1) {
        app.view->popup_menu("mn_channel");
    } else if (e.button == 1 && e.clicks == 2 && on_row) {
        menu_message_user(app, app.chat.menu_nick);
    }
}

const std::string* member_nick(App& app) {
    const ChannelMember* m = menu_member(app);
    return m ? &m->nick : nullptr;
}

void menu_state(App& app) {
    bool member = menu_member(app) != nullptr;
    bool on = online(app.nap);
    app.view->set_enabled("mn_channel_message", member && on);
    app.view->set_enabled("mn_channel_userinfo", member && on);
    // Browse is also disabled while app.nap.browsing is set.
    app.view->set_enabled("mn_channel_browse", member && on && !app.nap.browsing);
    app.view->set_enabled("mn_channel_hotlist", member);
    show_ignore_items(app, "mn_channel", member_nick(app));
}

template <typename Action> void with_member(App& app, Action act) {
    if (const ChannelMember* m = menu_member(app)) {
        std::string nick = m->nick; // the action may change the table
        act(app, nick, m->link_speed);
    }
}

} // namespace

void register_chat(App& app) {
    app.hooks.channel_message = channel_message;
    // Commands typed outside a channel window carry -1 as their window.
    app.hooks.channel_command = [](App& a, const std::string& line) {
        return channel_command(a, line, -1);
    };
    app.hooks.logged_in = channels_logged_in;
    app.hooks.disconnected = channels_disconnected;
    app.hooks.frames_handled = channels_after_frames;

    on(app, "mt_channel_input", input_line);
    on(app, "wn_channel", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Close) close_channel(a, e.row);
    });
    on(app, "ls_channel_users", member_gesture);
    on(app, "mn_channel", [](App& a, const UiEvent&) { menu_state(a); });
    on(app, "mn_channel_message", [](App& a, const UiEvent&) {
        with_member(a, [](App& b, const std::string& nick, int) { menu_message_user(b, nick); });
    });
    on(app, "mn_channel_userinfo", [](App& a, const UiEvent&) {
        with_member(a,
                    [](App& b, const std::string& nick, int) { menu_user_information(b, nick); });
    });
    on(app, "mn_channel_browse", [](App& a, const UiEvent&) {
        with_member(a, [](App& b, const std::string& nick, int speed) {
            menu_browse_user(b, nick, speed);
        });
    });
    on(app, "mn_channel_hotlist", [](App& a, const UiEvent&) {
        with_member(a, [](App& b, const std::string& nick, int) { menu_add_to_hotlist(b, nick); });
    });
    register_ignore_items(app, "mn_channel", member_nick);
    // On a Ctrl-click in a channel's text, value is the click's position, clamped to 0 before
    // searching for an address there.
    on(app, "mt_channel", [](App&, const UiEvent& e) {
        if (e.kind != UiEvent::CtrlClick) return;
        std::string address = find_address(e.text, std::size_t(std::max(0, e.value)));
        if (!address.empty()) open_with_desktop(address); // a failure to start is ignored
    });
    on(app, "mn_view_channels", [](App& a, const UiEvent&) { a.view->switch_pane(pane_channels); });
    register_channel_pane(app);
}

} // namespace quavern
