// Browsing one user's files: the request, the order of ls_hotlist and its rows.
#include <algorithm>
#include <cstdio>

#include "core/app.h"
#include "core/text.h"
#include "net/hotlist.h"
#include "net/transfer_names.h"
#include "net/wire.h"

namespace quavern {

namespace {

// A stored column outside 0 to 4 falls back to 0, the file name.
int browse_column(const App& app) {
    return app.settings.browse_sort <= 4 ? int(app.settings.browse_sort) : 0;
}

} // namespace

// Does nothing while a browse is in flight; otherwise clears the list and totals, sends request
// 211 with the user and marks browsing until the reply ends it.
void start_browse(App& app, bool program_mode) {
    if (app.nap.browsing) return;
    if (!online(app.nap)) {
        app.view->message_box("wn_base", "You're not connected !");
        return;
    }
    std::string user = from_display_charset(app, app.view->text("tx_hotlist_user"));
    if (user.empty()) return;
    HotlistState& h = app.hotlist;
    // The name is cut to browsed_user_limit characters before it is sent.
    h.browsed_user = user.substr(0, browsed_user_limit);
    // In program mode the link speed set by the caller is kept.
    if (!program_mode) h.browsed_link_speed = 0;
    app.view->list_clear("ls_hotlist");
    h.total_size = 0;
    h.total_length = 0;
    h.browse.clear();
    h.selected_browse = -1;
    h.label_mark_ns = app.clock->now_ns();
    app.view->set_text("lb_hotlist", "Loading ...");
    app.view->set_enabled("bt_hotlist_browse", false);
    send_message(app, 211, "%s", h.browsed_user.c_str());
    app.nap.browsing = true;
}

// Columns 1 to 4 put larger values first; 0 and anything else compare shown file names without
// regard to case.
int compare_browse(const BrowseEntry& a, const BrowseEntry& b, int column) {
    switch (column) {
    case 1:
        return descending(a.size, b.size);
    case 2:
        return descending(a.bitrate, b.bitrate);
    case 3:
        return descending(a.frequency, b.frequency);
    case 4:
        return descending(a.length, b.length);
    default:
        return compare_nocase(remote_file_view(a.filename), remote_file_view(b.filename));
    }
}

std::string browse_row_text(const BrowseEntry& e) {
    char numbers[64];
    // Length in seconds is shown as minutes and seconds: 245 becomes 4:05.
    std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t%d:%02d", e.bitrate, e.frequency,
                  e.length / 60, e.length % 60);
    return std::string(remote_file_view(e.filename)) + "\t" + format_thousands(e.size) + numbers;
}

void sort_and_show_browse(App& app) {
    auto& browse = app.hotlist.browse;
    int column = browse_column(app);
    // The stable sort keeps entries that compare equal in their previous order.
    std::stable_sort(browse.begin(), browse.end(), [column](const auto& a, const auto& b) {
        return compare_browse(*a, *b, column) < 0;
    });
    std::vector<std::string> rows;
    rows.reserve(browse.size());
    for (const auto& e : browse)
        rows.push_back(to_display_charset(app, browse_row_text(*e)));
    app.view->list_clear("ls_hotlist");
    app.view->list_append("ls_hotlist", rows);
}

void set_browse_sort(App& app, int column) {
    if (column < 0 || column > 4) return;
    // An empty list or the current column leaves the setting unchanged.
    if (app.hotlist.browse.empty() || column == browse_column(app)) return;
    app.settings.browse_sort = std::uint32_t(column);
    sort_and_show_browse(app);
}

} // namespace quavern
