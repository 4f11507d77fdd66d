/*
 * Routes each complete frame from the index server by its numeric type. A channel hook may take a
 * frame first. Otherwise the payload is split into tokens and a switch hands them to local helpers
 * or to other modules' handlers. Local helpers cover server notices, login acknowledgement,
 * new-account registration, the user information dialog, last-seen answers and pings.
 * show_information_line builds the status text from the account name, the share count and the
 * server counts stored by type 214.
 */
#include "net/dispatch.h"

#include <fnmatch.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/app.h"
#include "core/console.h"
#include "core/message_windows.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "net/connection.h"
#include "net/hotlist_messages.h"
#include "net/ignore_list.h"
#include "net/search.h"
#include "net/wire.h"
#include "transfer/pushes.h"
#include "transfer/shared_index.h"
#include "transfer/source_lookup.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

namespace quavern {

namespace {

// Bounded copy of a fixed settings array: it stops at a NUL or after N bytes.
template <std::size_t N> std::string field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

// Base-10 parse that gives 0 when there are no digits and ignores trailing text, so "42abc" gives
// 42.
long number(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// Values outside the int range give 0, not the nearest bound. For example, 3000000000 gives 0.
int clamp_int(long v) {
    return v < -2147483647L || v > 2147483647L ? 0 : int(v);
}

bool matches(const char* pattern, const std::string& text) {
    return fnmatch(pattern, text.c_str(), 0) == 0;
}

// The preferences dialog comes up with a box over it; without it, over the main window.
void preferences_with_box(App& app, const std::string& text) {
    // With the hook set, the preferences dialog opens first so the box appears over dl_prefs.
    if (app.hooks.open_preferences) {
        app.hooks.open_preferences(app, 1);
        app.view->message_box("dl_prefs", text);
    } else {
        app.view->message_box("wn_base", text);
    }
}

void server_text(App& app, const MessageTokens& t) {
    const std::string& text = t.payload;
    // strcasecmp stops at a NUL, so the size check demands exactly these 16 bytes and nothing
    // hidden after them.
    if (strcasecmp(text.c_str(), "invalid password") == 0 && text.size() == 16) {
        preferences_with_box(app, "You password is wrong. Try again.");
    } else if (matches("* is not a known user", text)) {
        app.view->message_box("dl_prefs", to_display_charset(app, text));
    } else {
        console_printf(app, kind_status, "* %s\n", text.c_str());
    }
    // The "not online" notice is also shown in the first open message window whose user matches
    // token 1, compared by length and then by letters, ignoring case.
    if (!matches("* is not online", text)) return;
    auto& windows = app.console.windows;
    for (std::size_t slot = 0; slot < windows.size(); ++slot) {
        if (!windows[slot] || windows[slot]->user.size() != t[1].size() ||
            strcasecmp(windows[slot]->user.c_str(), t[1].c_str()) != 0)
            continue;
        msgwin_printf(app, int(slot), kind_error, "* This user is not connected anymore !\n");
        break;
    }
}

// Clearing new_user and saving it makes the next login send message 2. Then each hot-list name
// goes out as 208, followed by the ignore list, an empty 214 and the share announcement.
void login_ack(App& app) {
    if (app.settings.sounds_enabled) play_sound(app, 4);
    console_printf(app, kind_status, "Logged.\n");
    if (app.settings.new_user == 1) {
        app.settings.new_user = 0;
        save_settings(app);
    }
    app.nap.state = nap_logged_in;
    show_information_line(app);
    for (auto& e : app.hotlist.entries)
        if (e) send_message(app, 208, "%s", e->name.c_str());
    send_ignore_list(app);
    send_message(app, 214, "%s", "");
    announce_shares(app);
    if (app.hooks.logged_in) app.hooks.logged_in(app);
}

// The same fields as login message 2, sent as type 6 with the email in place of the final 1.
void new_user_login(App& app) {
    const std::string user = field(app.settings.user_name);
    const std::string password = unscramble_text(field(app.settings.password));
    const std::string email = field(app.settings.email);
    send_message(app, 6, "%s %s %d \"%s v%s\" %d %s", user.c_str(), password.c_str(),
                 login_data_port(app), quavern_client_name, quavern_version, link_speed_code(app),
                 email.c_str());
}

void user_information(App& app, const MessageTokens& t) {
    View& v = *app.view;
    v.show_window("dl_user");
    // Sixteen text boxes filled from tokens 0 to 15 in order.
    static const char* const fields[16] = {
        "tx_user_user",       "tx_user_level",  "tx_user_conntime",    "tx_user_channels",
        "tx_user_status",     "tx_user_files",  "tx_user_downloading", "tx_user_uploading",
        "tx_user_connection", "tx_user_client", "tx_user_downloads",   "tx_user_uploads",
        "tx_user_ip",         "tx_user_cport",  "tx_user_dport",       "tx_user_email"};
    for (int i = 0; i < 16; ++i) {
        std::string text = t[i];
        if (i == 2) {
            // Token 2 holds seconds, with negatives treated as 0. For example, 3725 becomes
            // "1:02:05".
            long s = number(t[2]);
            if (s < 0) s = 0;
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
            text = buffer;
        } else if (i == 8) {
            text = link_speed_name(clamp_int(number(t[8])));
        }
        v.set_text(fields[i], to_display_charset(app, text));
    }
}

void whowas(App& app, const MessageTokens& t) {
    // Token 2 is read as seconds since the epoch. If localtime_r fails, "when" stays empty and the
    // sentence ends after "connected ".
    std::time_t seen = std::time_t(std::strtoll(t[2].c_str(), nullptr, 10));
    std::tm local{};
    char when[80] = "";
    if (localtime_r(&seen, &local))
        std::strftime(when, sizeof when, "on %m/%d/%Y at %T (server time)", &local);
    std::string text = "(" + t[1] + ") " + t[0] + " was last connected " + when;
    app.view->message_box("wn_base", to_display_charset(app, text));
}

void user_ping(App& app, const MessageTokens& t) {
    console_printf(app, kind_plain, "-%s- PING\n", t[0].c_str());
    // The ping is answered with 752 carrying the same name, and both lines are logged.
    send_message(app, 752, "%s", t[0].c_str());
    console_printf(app, kind_own, "*%s* PONG\n", t[0].c_str());
}

} // namespace

void dispatch_message(App& app, int length, int type, const std::string& payload) {
    if (app.debug_trace)
        console_printf(app, kind_status, "<- SRV [%d/%X] [%d] [%s]\n", type, type, length,
                       payload.c_str());
    // Channel frames, the bulk of a busy session, are split by their own parser: split here
    // only what stays.
    if (app.hooks.channel_message && app.hooks.channel_message(app, type, payload)) return;
    MessageTokens t = tokenize(payload);
    Nap& nap = app.nap;
    switch (type) {
    case 0:
    case 404:
        server_text(app, t);
        break;
    case 3:
        login_ack(app);
        break;
    case 8:
        if (app.settings.new_user) new_user_login(app);
        break;
    case 9:
        if (app.settings.new_user)
            preferences_with_box(app, "This user name is already registered. Choose a new one.");
        break;
    case 10:
        if (app.settings.new_user)
            preferences_with_box(app, "This user name is invalid. Choose a new one.");
        break;
    case 201:
        // The source lookup may claim a 201 or 202 first. Otherwise search results are kept only
        // during a search and only below 1000.
        if (source_search_answer(app, type, t)) break;
        if (nap.searching && app.search.results.size() < 1000) search_result(app, t);
        break;
    case 202:
        if (source_search_answer(app, type, t)) break;
        if (nap.searching) search_end(app);
        break;
    case 204:
        transfer_download_ack(app, t);
        break;
    case 205:
        // Frames with an empty sender name, or from an ignored sender, open no window.
        if (!t[0].empty() && !is_ignored(app, t[0])) open_message_window(app, t[0], &t.rest[1]);
        break;
    case 206:
        transfer_download_error(app, t);
        break;
    case 209:
        hotlist_user_online(app, t);
        break;
    case 210:
        hotlist_user_offline(app, t);
        break;
    case 216:
        source_offer(app, payload);
        break;
    case 217:
        source_offers_end(app);
        break;
    case 212:
        browse_entry(app, t);
        break;
    case 213:
        browse_end(app);
        break;
    case 214:
        // The counts are shown only while all three are non-zero, so an out-of-range value, which
        // clamps to 0, hides them all.
        nap.server_users = clamp_int(number(t[0]));
        nap.server_files = clamp_int(number(t[1]));
        nap.server_gigs = clamp_int(number(t[2]));
        show_information_line(app);
        break;
    case 301:
    // Accepted with no action, so these types are never logged as unknown.
    case 302:
        break;
    case 320:
    case 321:
    case 322:
    case 323:
    case 324:
    case 325:
    case 326:
        ignore_reply(app, type, t);
        break;
    case 501:
        push_requested(app, t);
        break;
    case 604:
        user_information(app, t);
        break;
    case 605:
        whowas(app, t);
        break;
    case 607:
        upload_requested(app, t);
        break;
    case 620:
        transfer_download_queued(app, t);
        break;
    case 621:
        console_printf(app, kind_plain, "- %s\n", payload.c_str());
        break;
    case 748:
        console_printf(app, kind_status, "* Someone is trying to log in as you.\n");
        break;
    case 750:
        // A 750 is answered in kind with the account's user name.
        send_message(app, 750, "%s", field(app.settings.user_name).c_str());
        break;
    case 751:
        user_ping(app, t);
        break;
    case 752:
        console_printf(app, kind_plain, "-%s- PONG\n", t[0].c_str());
        break;
    default:
        // The type is printed in both decimal and hex, together with the length and the raw
        // payload.
        console_printf(app, kind_status, "* Unknown [%d/%X] [%d] [%s]\n", type, type, length,
                       payload.c_str());
    }
}

// Any state other than idle counts as Online, including connecting. With no user name and nothing
// shared, the line reads "Offline (?) Sharing 0 files."
void show_information_line(App& app) {
    const Nap& nap = app.nap;
    std::string user = field(app.settings.user_name);
    std::string text = std::string(nap.state != nap_idle ? "Online" : "Offline") + " (" +
                       (user.empty() ? "?" : user) + ") Sharing " +
                       std::to_string(shared_count(app)) + " files.";
    if (nap.server_users && nap.server_files && nap.server_gigs)
        text += "  Currently " + format_thousands(nap.server_users) + " users sharing " +
                format_thousands(nap.server_files) + " files (" +
                format_thousands(nap.server_gigs) + " gigs)";
    app.view->set_text("lb_info", to_display_charset(app, text));
}

} // namespace quavern
