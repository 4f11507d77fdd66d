#include "net/hotlist_messages.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/app.h"
#include "core/text.h"
#include "net/wire.h"

namespace quavern {

namespace {

bool same_user(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

HotlistEntry* find_entry(App& app, const std::string& user) {
    for (auto& e : app.hotlist.entries)
        if (e && same_user(e->user, user)) return e.get();
    return nullptr;
}

long number(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

int clamp_int(long v) {
    return v < -2147483647L ? 0 : v > 2147483647L ? 0 : int(v);
}

void show_entry(App& app, const HotlistEntry& e) {
    if (!e.item) return;
    std::string text = e.user + "\t" + (e.online ? link_speed_name(e.link_speed) : "");
    app.view->tree_replace("tr_hotlist", e.item, to_display_charset(app, text), e.online ? 1 : 0);
}

} // namespace

void hotlist_user_online(App& app, const MessageTokens& t) {
    HotlistEntry* e = find_entry(app, t[0]);
    if (!e) return;
    e->online = true;
    e->link_speed = clamp_int(number(t[1]));
    show_entry(app, *e);
    if (e->alert) {
        if (app.settings.sounds_enabled) play_sound(app, 3);
        app.view->message_box("wn_base", to_display_charset(app, e->user + " is online."));
    }
}

void hotlist_user_offline(App& app, const MessageTokens& t) {
    HotlistEntry* e = find_entry(app, t[0]);
    if (!e) return;
    e->online = false;
    e->link_speed = 0;
    show_entry(app, *e);
}

void browse_entry(App& app, const MessageTokens& t) {
    HotlistState& h = app.hotlist;
    if (!app.nap.browsing || !same_user(t[0], h.browsed_user) || h.browse.size() >= 10000) return;
    auto entry = std::make_unique<BrowseEntry>();
    entry->filename = t[1];
    entry->size = number(t[3]);
    entry->bitrate = clamp_int(number(t[4]));
    entry->frequency = clamp_int(number(t[5]));
    entry->length = clamp_int(number(t[6]));
    h.browse.push_back(std::move(entry));
    long long now = app.clock->now_ns();
    if (h.browse.size() % 5 == 0 || now - h.label_mark_ns >= 100'000'000) {
        h.label_mark_ns = now;
        app.view->set_text("lb_hotlist", "Loading... Files: " + std::to_string(h.browse.size()));
    }
}

void browse_end(App& app) {
    if (!app.nap.browsing) return;
    HotlistState& h = app.hotlist;
    app.view->list_clear("ls_hotlist");
    double total_size = 0;
    long long total_length = 0;
    for (auto& e : h.browse) {
        total_size += double(e->size);
        total_length += e->length;
        std::string name = e->filename.substr(e->filename.rfind('\\') + 1);
        char row[64];
        std::snprintf(row, sizeof row, "\t%d\t%d\t%d:%02d", e->bitrate, e->frequency,
                      e->length / 60, std::abs(e->length % 60));
        app.view->list_insert(
            "ls_hotlist", -1,
            to_display_charset(app, name + "\t" + format_thousands(e->size) + row));
    }
    char label[160];
    std::snprintf(label, sizeof label, "Files: %s   Size: %s Mb   Length: %lld:%02lld:%02lld",
                  format_thousands(static_cast<long long>(h.browse.size())).c_str(),
                  format_thousands((long long)(total_size / 1000000)).c_str(), total_length / 3600,
                  total_length / 60 % 60, total_length % 60);
    app.view->set_text("lb_hotlist", label);
    app.view->set_enabled("bt_hotlist_browse", true);
    app.nap.browsing = false;
}

} // namespace quavern
