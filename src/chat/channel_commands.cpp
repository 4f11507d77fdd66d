/*
 * Turns lines typed in a channel window or the console into channel requests to the server.
 * enter_channel_line takes a window's input line: plain text is said in the channel, slash
 * commands go to channel_command and, when none of its words matches, to app.hooks.run_command. A
 * request typed in a window records that window as the asker in app.chat, so an error the server
 * sends soon after can be shown there. Own lines are queued in the Channel so take_own_echo can
 * match the server's copy, and joins are queued in app.chat.pending_joins so the same channel is
 * not asked for twice.
 */
#include "chat/channel_commands.h"

#include <algorithm>

#include "chat/channel_events.h"
#include "chat/channel_list.h"
#include "chat/channel_windows.h"
#include "chat/members.h"
#include "core/app.h"
#include "core/console.h"
#include "core/console_input.h"
#include "core/text.h"
#include "net/commands.h"
#include "net/wire.h"

namespace quavern {

namespace {

// When a queue is full its oldest entry is dropped to make room, so lines never echoed and joins
// never answered cannot pile up.
constexpr std::size_t max_unechoed = 16;
constexpr std::size_t max_pending_joins = 100;

// Reports go to the window the line was typed in, or to the console.
void report(App& app, int id, int kind, const char* text) {
    // Any id without a channel, the console's included, reports in the console.
    if (channel_at(app, id))
        chanwin_printf(app, id, kind, "%s", text);
    else
        console_printf(app, kind, "%s", text);
}

bool needs_login(App& app, int id) {
    if (online(app.nap)) return true;
    // Typed in a window (id 0 or more) the warning is an error line; from the console it is a
    // status line.
    report(app, id, id >= 0 ? kind_error : kind_status, "* You're not connected !\n");
    return false;
}

void not_enough(App& app, int id) {
    report(app, id, kind_status, "* Not enough parameters !\n");
}

// A window's request: an error the server sends soon after belongs to that window.
void asked_from(App& app, int id) {
    // Commands typed in the console leave the recorded asker as it was.
    if (id < 0) return;
    app.chat.asking = id;
    app.chat.asked_at = app.clock->now();
}

// The channel a command names, or the window it was typed in.
int target_channel(App& app, const std::string& named, int id) {
    // Without a name only the window the command was typed in counts: "/part" typed in the console
    // gives -1.
    if (named.empty()) return channel_at(app, id) ? id : -1;
    return find_channel(app, named);
}

void remember_own(Channel& c, bool action, const std::string& text) {
    // Each entry is the marker ("*" for an action, "<" for a said line) followed by the text, the
    // same form take_own_echo compares.
    if (c.unechoed.size() >= max_unechoed) c.unechoed.erase(c.unechoed.begin());
    c.unechoed.push_back((action ? "*" : "<") + text);
}

void say(App& app, int id, const std::string& text) {
    Channel* c = channel_at(app, id);
    if (!c || !needs_login(app, id)) return;
    if (!c->joined) return report(app, id, kind_error, "* You are not in this channel !\n");
    send_message(app, 402, "%s %s", c->name.c_str(), text.c_str());
    asked_from(app, id);
    // Queued and printed locally at once, so the copy the server sends back can be matched by
    // take_own_echo.
    remember_own(*c, false, text);
    chanwin_printf(app, id, kind_own, "<%s> %s\n", app.settings.user_name, text.c_str());
}

void action(App& app, int id, const std::string& text) {
    Channel* c = channel_at(app, id);
    // The checks run in a different order from say: outside a window this is a status note before
    // login is checked, and empty text is refused before the joined test.
    if (!c) return report(app, id, kind_status, "* /me works in a channel window !\n");
    if (!needs_login(app, id)) return;
    if (text.empty()) return not_enough(app, id);
    if (!c->joined) return report(app, id, kind_error, "* You are not in this channel !\n");
    send_message(app, 824, "%s \"%s\"", c->name.c_str(), text.c_str());
    asked_from(app, id);
    remember_own(*c, true, text);
    chanwin_printf(app, id, kind_own, "* %s %s\n", app.settings.user_name, text.c_str());
}

void part(App& app, const MessageTokens& t, int id) {
    int target = target_channel(app, t[1], id);
    // Without a name, typed outside a window, there is nothing to leave; a name that is not one of
    // our windows still sends the leave request to the server.
    if (t[1].empty() && target < 0) return not_enough(app, id);
    if (target < 0) {
        // Not a window of ours: the server may still have us there.
        if (needs_login(app, id)) send_message(app, 401, "%s", t[1].c_str());
        return;
    }
    close_channel(app, target);
}

// In a window: "/topic" shows it, "/topic text" sets it. In the console the channel comes
// first: "/topic channel [text]".
void topic(App& app, const MessageTokens& t, int id) {
    // The tokens shift by one between the two forms: in a window rest[1] is the text, in the
    // console t[1] is the channel and rest[2] the text, so "/topic #music hi there" in the console
    // sets "hi there" on #music.
    bool in_window = channel_at(app, id) != nullptr;
    int target = in_window ? id : target_channel(app, t[1], -1);
    const std::string& text = in_window ? t.rest[1] : t.rest[2];
    std::string name = in_window ? channel_at(app, id)->name : t[1];
    if (name.empty()) return not_enough(app, id);
    if (text.empty()) {
        Channel* c = channel_at(app, target);
        // Showing needs a Channel of ours, since the topic is read from it; setting only needs a
        // name.
        if (!c) return report(app, id, kind_status, "* You are not in this channel !\n");
        if (in_window)
            chanwin_printf(app, id, kind_status, "* Topic: %s\n", c->topic.c_str());
        else
            console_printf(app, kind_status, "* Topic of %s: %s\n", c->name.c_str(),
                           c->topic.c_str());
        return;
    }
    if (!needs_login(app, id)) return;
    send_message(app, 410, "%s %s", name.c_str(), text.c_str());
    asked_from(app, id);
}

void names(App& app, const MessageTokens& t, int id) {
    int target = target_channel(app, t[1], id);
    // A name given explicitly is sent as typed even when it names no window of ours.
    std::string name = t[1].empty() && target >= 0 ? channel_at(app, target)->name : t[1];
    if (name.empty()) return not_enough(app, id);
    if (!needs_login(app, id)) return;
    // Only a joined window of ours is reset; a name we are not in just sends the request.
    if (Channel* c = channel_at(app, target); c && c->joined) {
        c->listing = true; // the 825s that follow are the whole list again
        c->arriving.clear();
    }
    send_message(app, 830, "%s", name.c_str());
    asked_from(app, id);
}

} // namespace

// Ends with nullptr, where the /help loop in channel_command stops.
const char* const channel_help_lines[] = {
    "* /join channel         join a channel (its window opens)\n",
    "* /part [channel]       leave a channel (this window's without a name)\n",
    "* /topic [text]         show or set the topic (console: /topic channel [text])\n",
    "* /me text              an action in this channel\n",
    "* /names [channel]      list a channel's members again\n",
    "* /list                 the server's channels (Channels pane)\n",
    nullptr,
};

void join_channel(App& app, const std::string& name) {
    if (name.empty()) return;
    int id = find_channel(app, name);
    // A channel already joined only has its window brought up, without asking the server again.
    if (Channel* c = channel_at(app, id); c && c->joined) {
        app.view->open_channel_window(id, "Channel: " + to_display_charset(app, c->name));
        return;
    }
    auto& pending = app.chat.pending_joins;
    // Pending names are compared with compare_nicks, so a name already asked for is not sent
    // again; with 100 waiting the oldest is dropped first.
    bool asked = std::any_of(pending.begin(), pending.end(),
                             [&](const std::string& p) { return compare_nicks(p, name) == 0; });
    if (asked) return;
    if (pending.size() >= max_pending_joins) pending.erase(pending.begin());
    pending.push_back(name);
    send_message(app, 400, "%s", name.c_str());
}

// Returns true for every matched word, even when the command only printed an error, so the caller
// does not pass the line on.
bool channel_command(App& app, const std::string& line, int id) {
    MessageTokens t = tokenize(line);
    const std::string& word = t[0];
    if (is_command_word(word, {"/join", "/j"})) {
        if (t[1].empty()) return not_enough(app, id), true;
        if (needs_login(app, id)) join_channel(app, t[1]);
    } else if (is_command_word(word, {"/part", "/leave"})) {
        part(app, t, id);
    } else if (is_command_word(word, {"/topic"})) {
        topic(app, t, id);
    } else if (is_command_word(word, {"/me"})) {
        action(app, id, t.rest[1]);
    } else if (is_command_word(word, {"/names"})) {
        names(app, t, id);
    } else if (is_command_word(word, {"/list"})) {
        if (needs_login(app, id)) request_channel_list(app);
    } else if (is_command_word(word, {"/help"}) && id < 0) { // the console's /help asks for these
        for (const char* const* help = channel_help_lines; *help; ++help)
            console_printf(app, kind_status, "%s", *help);
    } else {
        return false;
    }
    return true;
}

void enter_channel_line(App& app, int id, const std::string& typed) {
    Channel* c = channel_at(app, id);
    if (!c) return;
    // The text is converted from the display charset and its double quotes replaced first, so the
    // history, the server and the commands all see the converted line.
    std::string line = replace_double_quotes(from_display_charset(app, typed));
    if (!line.empty()) {
        // Every nonempty line enters the window's history, commands included.
        history_push(c->history, line);
        if (line[0] != '/')
            say(app, id, line);
        else if (!channel_command(app, line, id) && app.hooks.run_command)
            app.hooks.run_command(app, line);
    }
    // The command may have closed the window.
    if (channel_at(app, id)) app.view->set_input_text(channel_area(id), "");
}

bool take_own_echo(Channel& c, bool action, const std::string& text) {
    // Only the oldest entry is compared: with "<a" and "<b" unechoed, an echo of b returns false
    // and leaves both in place, as does a line from someone else.
    if (c.unechoed.empty() || c.unechoed.front() != (action ? "*" : "<") + text) return false;
    c.unechoed.erase(c.unechoed.begin());
    return true;
}

} // namespace quavern
