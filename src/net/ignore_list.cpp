/*
 * Keeps the ignore list in app.ignore.nicks in the order the nicks were added, and writes every
 * change to ignore.txt and, while online, to the server with messages 322, 323 and 326. Nicks
 * compare without letter case, and each way into the list rejects repeats, so it holds each nick
 * once; valid_nick sets the form of every stored nick, whether it came from the file or a command.
 * The console commands lead to ignore_user, unignore_user, show_list and clear_list, and
 * ignore_reply prints only the server answers that add something.
 */
#include "net/ignore_list.h"

#include <unistd.h>

#include "core/app.h"
#include "core/console.h"
#include "core/files.h"
#include "net/commands.h"
#include "net/connection.h"
#include "net/transfer_names.h"
#include "net/wire.h"

namespace quavern {

namespace {

bool same_nick(std::string_view a, std::string_view b) {
    return compare_nocase(a, b) == 0;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A nick is one word of printable bytes: anything else would not survive the file or a frame.
bool valid_nick(std::string_view nick) {
    // Rejects an empty nick, one over 64 bytes, and any byte at or below space, DEL or a double
    // quote; bytes above 0x7F pass, so UTF-8 names are kept.
    if (nick.empty() || nick.size() > ignore_nick_limit) return false;
    for (unsigned char c : nick)
        if (c <= ' ' || c == 0x7F || c == '"') return false;
    return true;
}

std::vector<std::string>::iterator find_nick(std::vector<std::string>& nicks,
                                             std::string_view nick) {
    for (auto it = nicks.begin(); it != nicks.end(); ++it)
        if (same_nick(*it, nick)) return it;
    return nicks.end();
}

void save_ignore_list(App& app) {
    std::string path = user_file(app, "ignore.txt");
    // An empty list deletes the file instead of writing an empty one; both load as an empty list.
    if (app.ignore.nicks.empty()) {
        ::unlink(path.c_str());
        return;
    }
    // A failed save is only reported; the list in memory keeps the change.
    if (!replace_file(path, format_ignore_text(app.ignore.nicks)))
        console_printf(app, kind_error, "* Unable to save the ignore list in %s !\n", path.c_str());
}

void show_list(App& app) {
    const auto& nicks = app.ignore.nicks;
    if (nicks.empty()) return console_printf(app, kind_status, "* Your ignore list is empty\n");
    console_printf(app, kind_status, "* Ignored users (%d):\n", int(nicks.size()));
    for (const std::string& nick : nicks)
        console_printf(app, kind_plain, "  %s\n", nick.c_str());
}

void clear_list(App& app) {
    int count = int(app.ignore.nicks.size());
    app.ignore.nicks.clear();
    save_ignore_list(app);
    // A single 326 with an empty argument is sent for the whole list, and only while online.
    if (online(app.nap)) send_message(app, 326, "%s", "");
    console_printf(app, kind_status, "* Ignore list cleared (%d users)\n", count);
}

} // namespace

std::vector<std::string> parse_ignore_text(std::string_view bytes) {
    std::vector<std::string> nicks;
    std::size_t end;
    // Bytes after the last newline are never read, so a last line without "\n" is lost; reading
    // also stops once 1000 nicks are held.
    while ((end = bytes.find('\n')) != std::string_view::npos && nicks.size() < max_ignored) {
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        std::size_t start = 0;
        // Leading spaces, tabs and CRs are skipped and only the first word counts, so "alice
        // note\r" gives "alice".
        while (start < line.size() && blank(line[start]))
            ++start;
        std::size_t stop = start;
        while (stop < line.size() && !blank(line[stop]))
            ++stop;
        std::string_view nick = line.substr(start, stop - start);
        // Invalid words and repeats in another letter case are skipped, and the first spelling
        // seen is kept.
        if (valid_nick(nick) && find_nick(nicks, nick) == nicks.end()) nicks.emplace_back(nick);
    }
    return nicks;
}

std::string format_ignore_text(const std::vector<std::string>& nicks) {
    std::string text;
    // Every nick, the last one included, ends in "\n", since parse_ignore_text drops a line
    // without one.
    for (const std::string& nick : nicks)
        text += nick + '\n';
    return text;
}

void load_ignore_list(App& app) {
    std::string bytes;
    // The list is cleared first, so a failed read leaves it empty rather than holding the previous
    // nicks.
    app.ignore.nicks.clear();
    if (read_file_bounded(user_file(app, "ignore.txt"), ignore_file_limit, bytes))
        app.ignore.nicks = parse_ignore_text(bytes);
}

bool is_ignored(const App& app, std::string_view nick) {
    for (const std::string& n : app.ignore.nicks)
        if (same_nick(n, nick)) return true;
    return false;
}

bool ignore_user(App& app, const std::string& nick) {
    auto& nicks = app.ignore.nicks;
    // The checks run as form, repeat, room; each failure prints why and returns false with nothing
    // saved or sent.
    if (!valid_nick(nick)) {
        console_printf(app, kind_status, "* Not a user name: %s\n", nick.c_str());
        return false;
    }
    if (auto it = find_nick(nicks, nick); it != nicks.end()) {
        // The message shows the spelling already stored, which may differ in case from the one
        // typed.
        console_printf(app, kind_status, "* %s is already ignored\n", it->c_str());
        return false;
    }
    if (nicks.size() >= max_ignored) {
        console_printf(app, kind_status, "* Your ignore list is full (%d users) !\n",
                       int(max_ignored));
        return false;
    }
    nicks.push_back(nick);
    save_ignore_list(app);
    if (online(app.nap)) send_message(app, 322, "%s", nick.c_str());
    console_printf(app, kind_status, "* Ignoring %s\n", nick.c_str());
    return true;
}

bool unignore_user(App& app, const std::string& nick) {
    auto& nicks = app.ignore.nicks;
    auto it = find_nick(nicks, nick);
    if (it == nicks.end()) {
        console_printf(app, kind_status, "* %s is not ignored\n", nick.c_str());
        return false;
    }
    // The stored spelling is copied before erase, because erase invalidates the iterator and the
    // message and the console line both use that name.
    std::string name = *it;
    nicks.erase(it);
    save_ignore_list(app);
    if (online(app.nap)) send_message(app, 323, "%s", name.c_str());
    console_printf(app, kind_status, "* No longer ignoring %s\n", name.c_str());
    return true;
}

void send_ignore_list(App& app) {
    // Sends without checking the connection.
    for (const std::string& nick : app.ignore.nicks)
        send_message(app, 322, "%s", nick.c_str());
}

bool run_ignore_command(App& app, const MessageTokens& t) {
    // A missing nick prints an error, yet the function still returns true because the command word
    // was recognised.
    if (is_command_word(t[0], {"/ignore", "/unignore"})) {
        if (t[1].empty()) {
            console_printf(app, kind_status, "* Not enough parameters !\n");
        } else if (is_command_word(t[0], {"/ignore"})) {
            ignore_user(app, t[1]);
        } else {
            unignore_user(app, t[1]);
        }
    } else if (is_command_word(t[0], {"/ignorelist"})) {
        show_list(app);
    } else if (is_command_word(t[0], {"/clearignore"})) {
        clear_list(app);
    } else {
        return false;
    }
    return true;
}

void ignore_reply(App& app, int type, const MessageTokens& t) {
    // Our own list already said what changed; the server's word matters only where it differs.
    switch (type) {
    case 320:
        // 320 prints the server's count only when one came; 321 lists one nick per line.
        if (!t[0].empty())
            console_printf(app, kind_status, "* The server ignores %s users\n", t[0].c_str());
        break;
    case 321:
        console_printf(app, kind_plain, "  %s\n", t[0].c_str());
        break;
    case 324:
        // 324 and 326 are printed only with debug tracing on.
        if (app.debug_trace)
            console_printf(app, kind_status, "* The server did not ignore %s\n", t[0].c_str());
        break;
    case 326:
        if (app.debug_trace)
            console_printf(app, kind_status, "* The server cleared %s users\n", t[0].c_str());
        break;
    default: // 322 / 323 done, 325 already ignored
        break;
    }
}

} // namespace quavern
