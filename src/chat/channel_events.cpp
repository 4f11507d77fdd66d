/*
 * Turns parsed channel messages into changes to the channels and their windows. channel_message
 * parses a payload and channel_event routes it: list events go to the Channels pane, our own joins
 * open a window, and every other event is dropped unless its channel is open and joined. Member
 * lists collect in Channel::arriving while listing is set, then are settled and shown whole at the
 * list's end. Single joins and leaves change one row each until row_changes_per_burst is reached;
 * after that, view_stale defers a whole redraw to channels_after_frames, which also restarts the
 * burst count.
 */
#include "chat/channel_events.h"

#include <algorithm>
#include <cstring>

#include "chat/channel_commands.h"
#include "chat/channel_list.h"
#include "chat/channel_message.h"
#include "chat/channel_windows.h"
#include "chat/members.h"
#include "core/app.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/ignore_list.h"
#include "net/wire.h"

namespace quavern {

namespace {

using K = ChannelEventKind;

// Changes shown one row at a time in a burst before the list is shown whole after it.
constexpr int row_changes_per_burst = 32;

// The settings keep our nick in a fixed char array that may have no terminator, so strnlen limits
// the copy to the array's size.
std::string own_nick(const App& app) {
    return std::string(app.settings.user_name,
                       strnlen(app.settings.user_name, sizeof app.settings.user_name));
}

// A case-insensitive substring search that slides a window the nick's length across the text. For
// example, "Ann" in "hi ANN!" matches at offset 3. An empty nick never matches, so an unset name
// highlights nothing.
bool names_nick(std::string_view text, std::string_view nick) {
    if (nick.empty() || text.size() < nick.size()) return false;
    for (std::size_t at = 0; at + nick.size() <= text.size(); ++at)
        if (compare_nicks(text.substr(at, nick.size()), nick) == 0) return true;
    return false;
}

// Prints only when debug tracing is on; type is the wire message type of the dropped event.
void ignored(App& app, int type, const ChannelEvent& e) {
    if (app.debug_trace)
        console_printf(app, kind_status, "* Ignored [%d] for %s: not in that channel\n", type,
                       e.channel.c_str());
}

// The name as we asked for it; empty when we did not.
std::string take_pending_join(App& app, const std::string& name) {
    auto& pending = app.chat.pending_joins;
    // Matching ignores letter case because the server may answer in another case. The entry is
    // erased, so a second 405 for the same channel finds nothing and is ignored.
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const std::string& p) { return compare_nicks(p, name) == 0; });
    if (it == pending.end()) return {};
    std::string asked = std::move(*it);
    pending.erase(it);
    return asked;
}

void joined(App& app, const ChannelEvent& e) {
    // A window left by a lost connection or a kick is used again.
    std::string asked = take_pending_join(app, e.channel);
    if (asked.empty()) return ignored(app, 405, e);
    int id = open_channel(app, asked);
    // open_channel reuses a window with this name or takes the first free slot. When every slot is
    // taken, we leave the channel at once by sending 401 for it.
    if (id < 0) {
        console_printf(app, kind_status, "* Too many channels open, leaving %s !\n",
                       e.channel.c_str());
        send_message(app, 401, "%s", e.channel.c_str());
        return;
    }
    Channel& c = *channel_at(app, id);
    c.joined = true;
    c.parted_by_server = false;
    // The member list that follows the join collects into arriving until its end. members is
    // emptied so rows from an earlier stay do not linger.
    c.listing = true;
    c.arriving.clear();
    c.members.clear();
    c.shown_changes = 0;
    show_members(app, id);
    show_joined_state(app, id);
    chanwin_printf(app, id, kind_status, "* You have joined %s\n", c.name.c_str());
}

// The server put us out: the window stays with its input and list greyed. parted_by_server keeps
// channels_logged_in from rejoining it.
void parted(App& app, Channel& c, int id) {
    c.joined = false;
    c.listing = false;
    c.parted_by_server = true;
    show_joined_state(app, id);
    chanwin_printf(app, id, kind_error, "* You are no longer in %s !\n", c.name.c_str());
}

void message_line(App& app, Channel& c, int id, const ChannelEvent& e) {
    std::string own = own_nick(app);
    bool from_us = compare_nicks(e.nick, own) == 0;
    // A line of ours that the server sends back is dropped when take_own_echo matches it to what
    // was shown on sending.
    if (from_us && take_own_echo(c, e.kind == K::action, e.text)) return;
    int kind = from_us ? kind_own : kind_plain;
    // Another user's line naming our nick anywhere is highlighted. The sound plays at most once
    // per clock second.
    if (!from_us && names_nick(e.text, own)) {
        kind = kind_highlight;
        std::time_t now = app.clock->now();
        if (app.settings.sounds_enabled && now != app.chat.sound_at) {
            app.chat.sound_at = now; // a burst naming us plays one sound, not hundreds
            play_sound(app, 3);
        }
    }
    if (e.kind == K::action)
        chanwin_printf(app, id, kind, "* %s %s\n", e.nick.c_str(), e.text.c_str());
    else
        chanwin_printf(app, id, kind, "<%s> %s\n", e.nick.c_str(), e.text.c_str());
}

// One member came or went: its row changes at once, or the whole list after the burst.
void member_changed(App& app, Channel& c, int id, int row, bool added) {
    // row is -1 when nothing changed in the table: a leave for an unknown nick, or a new join
    // refused at the member cap.
    if (row < 0) return;
    // With a limit of 32, the 33rd change in one burst sets view_stale. From then on rows are left
    // alone until channels_after_frames redraws the list whole.
    if (!c.view_stale && c.shown_changes >= row_changes_per_burst) c.view_stale = true;
    if (c.view_stale) return;
    ++c.shown_changes;
    std::string list = channel_widget("ls_channel_users", id);
    if (added)
        app.view->list_insert(list, row, to_display_charset(app, member_row(c.members[row])));
    else
        app.view->list_remove(list, row);
    show_member_count(app, id);
}

// During a list, entries go to arriving, capped at twice the member limit, with duplicates left
// for settle_members. Otherwise put_member inserts the nick or updates its counts in place, and an
// update rewrites its row unless a redraw is pending. quiet is set for list entries, which print
// no join line.
void member_joined(App& app, Channel& c, int id, const ChannelEvent& e, bool quiet) {
    if (c.listing) {
        if (c.arriving.size() < 2 * max_channel_members)
            c.arriving.push_back({e.nick, e.files, e.link_speed});
    } else {
        bool added = false;
        int row = put_member(c.members, {e.nick, e.files, e.link_speed}, added);
        if (added) {
            member_changed(app, c, id, row, true);
        } else if (row >= 0 && !c.view_stale) {
            app.view->list_replace(channel_widget("ls_channel_users", id), row,
                                   to_display_charset(app, member_row(c.members[row])));
        }
    }
    if (!quiet) chanwin_printf(app, id, kind_status, "* %s has joined\n", e.nick.c_str());
}

// A leave during a list also removes the nick from arriving, so the list's end does not bring it
// back.
void member_left(App& app, Channel& c, int id, const ChannelEvent& e) {
    if (c.listing) {
        auto& a = c.arriving;
        a.erase(std::remove_if(
                    a.begin(), a.end(),
                    [&](const ChannelMember& m) { return compare_nicks(m.nick, e.nick) == 0; }),
                a.end());
    }
    member_changed(app, c, id, remove_member(c.members, e.nick), false);
    chanwin_printf(app, id, kind_status, "* %s has left\n", e.nick.c_str());
}

// A list end with no list under way is ignored. Only the names request's end prints the member
// count.
void list_end(App& app, Channel& c, int id, bool names) {
    if (!c.listing) return;
    c.listing = false;
    c.members = settle_members(std::move(c.arriving));
    c.arriving.clear();
    show_members(app, id);
    if (names)
        chanwin_printf(app, id, kind_status, "* %zu members in %s\n", c.members.size(),
                       c.name.c_str());
}

void channel_event(App& app, int type, const ChannelEvent& e) {
    // Joins are handled before the lookup because no joined window exists for them yet.
    if (e.kind == K::listing || e.kind == K::listing_end) return channel_listing_event(app, e);
    if (e.kind == K::joined) return joined(app, e);
    // Any other event needs an open, joined window; after a part or a disconnect, its messages are
    // traced and dropped.
    int id = find_channel(app, e.channel);
    Channel* c = channel_at(app, id);
    if (!c || !c->joined) return ignored(app, type, e);
    switch (e.kind) {
    case K::parted:
        return parted(app, *c, id);
    case K::said:
    case K::action:
        // A server may not filter for us: an ignored user's lines never show.
        if (is_ignored(app, e.nick)) return;
        return message_line(app, *c, id, e);
    case K::member_joined:
        return member_joined(app, *c, id, e, false);
    case K::member:
    case K::names_member:
        return member_joined(app, *c, id, e, true);
    case K::member_left:
        return member_left(app, *c, id, e);
    case K::members_end:
    case K::names_end:
        return list_end(app, *c, id, e.kind == K::names_end);
    case K::topic:
        c->topic = e.text;
        show_topic(app, id);
        chanwin_printf(app, id, kind_status, "* Topic: %s\n", e.text.c_str());
        return;
    default:
        return;
    }
}

// An error that answers a channel window's recent request goes into that window.
bool window_error(App& app, const std::string& text) {
    ChatState& chat = app.chat;
    // channel_at returns null for asking == -1, meaning no window asked or its error was already
    // shown. An error arriving 11 seconds after the request is left to the caller, which sees
    // false.
    if (!channel_at(app, chat.asking) || app.clock->now() - chat.asked_at > channel_error_seconds)
        return false;
    chanwin_printf(app, chat.asking, kind_error, "* %s\n", text.c_str());
    // Cleared so that only the first error after a request lands in the window.
    chat.asking = -1;
    return true;
}

} // namespace

// 404 goes to window_error, whose false return leaves the error to the caller. Channel types that
// parse to none still count as handled, so they go no further.
bool channel_message(App& app, int type, const std::string& payload) {
    if (type == 404) return window_error(app, payload);
    if (!is_channel_message(type)) return false;
    ChannelEvent e = parse_channel_message(type, payload);
    if (e.kind == K::none) {
        ignored(app, type, e);
        return true;
    }
    channel_event(app, type, e);
    return true;
}

// Runs after each batch of frames: stale lists are redrawn once, and each channel's change count
// restarts for the next burst.
void channels_after_frames(App& app) {
    for (int id = 0; id < max_channels; ++id) {
        Channel* c = channel_at(app, id);
        if (!c) continue;
        if (c->view_stale) show_members(app, id);
        c->shown_changes = 0;
    }
}

// Clears requests that a new connection cannot answer. Windows stay open and parted_by_server is
// kept, so the login hook knows which ones to rejoin.
void channels_disconnected(App& app) {
    app.chat.pending_joins.clear();
    app.chat.list_requested = false;
    app.chat.asking = -1;
    for (int id = 0; id < max_channels; ++id) {
        Channel* c = channel_at(app, id);
        if (!c || !c->joined) continue;
        c->joined = false;
        c->listing = false;
        show_joined_state(app, id);
        chanwin_printf(app, id, kind_error, "* Disconnected !\n");
    }
}

// Rejoins every open window not put out by the server, joined or not, then each name in the
// space-separated setting. For example, "a  b" yields "a" and "b", and the empty piece between the
// two spaces is skipped.
void channels_logged_in(App& app) {
    std::vector<std::string> names;
    for (int id = 0; id < max_channels; ++id) {
        Channel* c = channel_at(app, id);
        if (c && !c->parted_by_server) names.push_back(c->name);
    }
    const std::string& wanted = app.extra.join_channels;
    for (std::size_t at = 0; at < wanted.size();) {
        // find returns npos after the last name; min clamps it to the string's end, and at = end +
        // 1 then ends the loop.
        std::size_t end = std::min(wanted.find(' ', at), wanted.size());
        if (end > at) names.push_back(wanted.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string& name : names)
        join_channel(app, name);
}

} // namespace quavern
