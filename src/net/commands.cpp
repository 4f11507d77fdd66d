/*
 * Runs the console's slash commands: run_command splits a line with tokenize and matches its first
 * word, without regard to case, against each command's names in turn. Most commands need a
 * connection and a nick, print a status line when one is missing, and send a numbered message with
 * send_message. Lines no built-in command claims go to run_ignore_command and then to the channel
 * module's hook. Connecting only records host, port and kind and requests the connection.
 */
#include "net/commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/console.h"
#include "core/message_windows.h"
#include "core/new_version.h"
#include "core/text.h"
#include "core/version.h"
#include "net/connection.h"
#include "net/ignore_list.h"
#include "net/transfer_names.h"
#include "net/wire.h"

namespace quavern {

namespace {

// Settings fields are fixed arrays that may lack a terminator; strnlen stops at N.
template <std::size_t N> std::string field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

// A whole decimal number, as an int; false for anything else.
bool whole_number(const std::string& text, long& value) {
    // errno is reset because strtol only sets it on overflow; "12x" fails as end stops short, and
    // the range excludes -2147483648.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size() && value >= -2147483647L &&
           value <= 2147483647L;
}

void not_connected(App& app) {
    console_printf(app, kind_status, "* You're not connected !\n");
}
void not_enough(App& app) {
    console_printf(app, kind_status, "* Not enough parameters !\n");
}

// Without a host the stored server, port and type are used; with one, the command word picks
// server or redirector.
void connect_command(App& app, const MessageTokens& t) {
    const Settings& s = app.settings;
    if (!s.user_name[0] || !s.password[0]) {
        console_printf(app, kind_status, "* You need to set your account information first !\n");
        return;
    }
    Nap& nap = app.nap;
    int kind;
    if (t[1].empty()) {
        nap.host = field(s.server_host).substr(0, 199);
        nap.port = int(s.server_port);
        kind = int(s.server_type);
    } else {
        kind = is_command_word(t[0], {"/server", "/connect"}) ? kind_server : kind_redirector;
        // "name:9000" gives host "name" and port 9000; text after the digits is ignored.
        std::size_t colon = t[1].find(':');
        long port = 0;
        if (colon != std::string::npos) {
            nap.host = t[1].substr(0, colon);
            port = std::strtol(t[1].c_str() + colon + 1, nullptr, 10);
        } else {
            nap.host = t[1];
            // A missing port defaults to 8875 for a redirector and 8888 for a server.
            port = t[2].empty() ? (kind == kind_redirector ? 8875 : 8888)
                                : std::strtol(t[2].c_str(), nullptr, 10);
        }
        nap.host = nap.host.substr(0, 199);
        // A port outside 1 to 65535 becomes 0.
        nap.port = port > 0 && port <= 65535 ? int(port) : 0;
    }
    // A live or pending connection is dropped first, so the request starts from idle.
    if (nap.state != nap_idle) disconnect(app);
    nap.kind = kind;
    nap.state = nap_connect_requested;
}

void send_private(App& app, const MessageTokens& t) {
    if (!online(app.nap)) return not_connected(app);
    const std::string& text = t.rest[2];
    if (t[1].empty() || text.empty()) return not_enough(app);
    // Double quotes are replaced before sending, and the echo shows the same text.
    std::string clean = replace_double_quotes(text);
    send_message(app, 205, "%s %s", t[1].c_str(), clean.c_str());
    console_printf(app, kind_own, "*%s* %s\n", t[1].c_str(), clean.c_str());
}

void query(App& app, const MessageTokens& t) {
    const std::string& text = t.rest[2];
    // Opening a window needs no connection; only sending text does.
    if (!online(app.nap) && !text.empty()) return not_connected(app);
    if (t[1].empty()) return not_enough(app);
    int slot = open_message_window(app, t[1], nullptr);
    if (text.empty()) return;
    std::string clean = replace_double_quotes(text);
    send_message(app, 205, "%s %s", t[1].c_str(), clean.c_str());
    // The echo goes to the window when one opened, else to the console.
    if (slot >= 0)
        msgwin_printf(app, slot, kind_own, "<%s> %s\n", field(app.settings.user_name).c_str(),
                      clean.c_str());
    else
        console_printf(app, kind_own, "*%s* %s\n", t[1].c_str(), clean.c_str());
}

// Sends one "%s" message naming a user: needs the login and the nick.
bool send_to_user(App& app, const MessageTokens& t, int type) {
    // The comma operator prints the notice, then returns false, so callers such as /ping echo only
    // what was sent.
    if (!online(app.nap)) return not_connected(app), false;
    if (t[1].empty()) return not_enough(app), false;
    send_message(app, type, "%s", t[1].c_str());
    return true;
}

void raw(App& app, const MessageTokens& t) {
    if (!online(app.nap)) return not_connected(app);
    if (t[1].empty() || t[2].empty()) return not_enough(app);
    // The code is kept to 16 bits: 65541 becomes 5.
    int type = int(std::strtol(t[1].c_str(), nullptr, 10) & 0xFFFF);
    send_message(app, type, "%s", t.rest[2].c_str());
}

void update(App& app) {
    // A second check returns 0 at once, which would read as "no newer version".
    if (app.servers.update_running)
        return console_printf(app, kind_status, "* An update check is already running\n");
    // A negative result is an error, 0 no newer version, anything above a newer one.
    int result = app.hooks.check_for_update ? app.hooks.check_for_update(app) : -1;
    // Nothing is printed once the window has closed during the check.
    if (app.closing) return; // the window closed while the check waited
    if (result < 0) {
        std::string text = app.hooks.update_error_text
                               ? app.hooks.update_error_text(result)
                               : std::string("the update check is not available");
        console_printf(app, kind_status, "* Update error: %s\n", text.c_str());
        return;
    }
    if (result == 0) {
        console_printf(app, kind_status, "* There is no newer version of Quavern\n");
        return;
    }
    // The console line appears only when ask_new_version returns a negative value.
    if (ask_new_version(app) < 0)
        console_printf(app, kind_status,
                       "* There is a new version of Quavern available, check the Home Page !\n");
}

void help(App& app) {
    static const char* const lines[] = {
        "* Commands:\n",
        "* /server /connect [host[:port] [port]]   /redirector /redir [host[:port] [port]]\n",
        "* /quit /disconnect   /msg /m nick text   /query /q nick [text]\n",
        "* /whois /userinfo /whowas nick   /ping nick   /raw /quote code text\n",
        "* /clear   /version   /update   /debug [level]   /help\n",
        "* /ignore nick   /unignore nick   /ignorelist   /clearignore\n",
    };
    for (const char* line : lines)
        console_printf(app, kind_status, "%s", line);
    // Commands of other modules (channels) tell their own lines.
    if (app.hooks.channel_command) app.hooks.channel_command(app, "/help");
}

void debug(App& app, const MessageTokens& t) {
    long level = 0;
    // A missing or malformed level keeps the current one, which is printed either way.
    if (whole_number(t[1], level)) app.debug_trace = int(level);
    console_printf(app, kind_status, "* debug level: %d\n", app.debug_trace);
}

} // namespace

bool is_command_word(const std::string& word, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (compare_nocase(word, name) == 0) return true;
    return false;
}

int run_command(App& app, const std::string& line) {
    // Returns -1 only for a line not starting with '/'; unknown commands still return 0.
    if (line.empty() || line[0] != '/') return -1;
    MessageTokens t = tokenize(line);
    const std::string& word = t[0];
    if (is_command_word(word, {"/server", "/connect", "/redirector", "/redir"})) {
        connect_command(app, t);
    } else if (is_command_word(word, {"/quit", "/disconnect"})) {
        if (app.nap.state != nap_idle) disconnect(app);
    } else if (is_command_word(word, {"/msg", "/m"})) {
        send_private(app, t);
    } else if (is_command_word(word, {"/query", "/q"})) {
        query(app, t);
    } else if (is_command_word(word, {"/whois", "/userinfo", "/whowas"})) {
        send_to_user(app, t, 603);
    } else if (is_command_word(word, {"/clear"})) {
        app.view->area_clear(console_area);
        // Resetting kept forgets the lines counted as shown in the cleared area.
        app.console.kept = 0;
    } else if (is_command_word(word, {"/ping"})) {
        if (send_to_user(app, t, 751)) console_printf(app, kind_own, "*%s* PING\n", t[1].c_str());
    } else if (is_command_word(word, {"/raw", "/quote"})) {
        raw(app, t);
    } else if (is_command_word(word, {"/version"})) {
        console_printf(app, kind_status, "%s\n", quavern_version_banner);
    } else if (is_command_word(word, {"/update"})) {
        update(app);
    } else if (is_command_word(word, {"/debug"})) {
        debug(app, t);
    } else if (is_command_word(word, {"/help"})) {
        help(app);
    } else if (run_ignore_command(app, t)) {
    } else if (app.hooks.channel_command) {
        app.hooks.channel_command(app, line);
    }
    return 0;
}

} // namespace quavern
