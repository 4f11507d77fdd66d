/*
 * Builds search requests from the form and gathers the answers into app.search.results.
 * start_search reads the form, clears the previous results and tree, disables the Find button and
 * sends message 200; search_result appends each answer up to max_search_results; search_end sorts
 * and shows them and enables the button again, while search_abort throws them away. All three act
 * only while nap.searching is set, so answers arriving outside a search are dropped.
 */
#include "net/search.h"

#include <climits>

#include "core/app.h"
#include "core/text.h"
#include "net/transfer_names.h"
#include "net/wire.h"

namespace quavern {

namespace {

constexpr std::size_t field_limit = 499; // the form's texts fit 500-byte fields

// The text is converted from the display charset and passed through replace_double_quotes before
// being cut to field_limit bytes.
std::string form_text(App& app, const char* widget) {
    std::string text = replace_double_quotes(from_display_charset(app, app.view->text(widget)));
    if (text.size() > field_limit) text.resize(field_limit);
    return text;
}

// A position outside 1..last becomes 0, the blank item, which build_search_request reads as no
// constraint.
int combo_position(App& app, const char* widget, int last) {
    int position = app.view->value(widget);
    return position >= 1 && position <= last ? position : 0;
}

void discard_results(App& app) {
    app.search.results.clear();
    app.search.selected = -1;
}

} // namespace

// Artist comes before MAX_RESULTS and title after; for artist a, title b, max 0, conn_op 1, conn
// 3, bitrate_op 2, bitrate 4 the result is FILENAME CONTAINS "a" MAX_RESULTS 1 FILENAME CONTAINS
// "b" LINESPEED "AT LEAST" "8" BITRATE "EQUAL TO" "128".
std::string build_search_request(const std::string& artist, const std::string& title, int max,
                                 int conn_op, int conn, int bitrate_op, int bitrate) {
    static const char* const compare[] = {"AT LEAST", "EQUAL TO", "AT BEST"};
    static const char* const rates[] = {"256", "192", "160", "128", "112", "96", "80",
                                        "64",  "56",  "48",  "32",  "24",  "20"};
    std::string request;
    if (!artist.empty()) request += "FILENAME CONTAINS \"" + artist + "\" ";
    if (max > max_search_results) max = max_search_results;
    if (max < 1) max = 1;
    request += "MAX_RESULTS " + std::to_string(max) + " ";
    if (!title.empty()) request += "FILENAME CONTAINS \"" + title + "\" ";
    if (conn_op >= 1 && conn_op <= 3 && conn >= 1 && conn <= 10)
        request += std::string("LINESPEED \"") + compare[conn_op - 1] + "\" \"" +
                   std::to_string(11 - conn) + "\" ";
    if (bitrate_op >= 1 && bitrate_op <= 3 && bitrate >= 1 && bitrate <= 13)
        request += std::string("BITRATE \"") + compare[bitrate_op - 1] + "\" \"" +
                   rates[bitrate - 1] + "\" ";
    // Every clause ends with a space, so the last one is trimmed here.
    while (!request.empty() && request.back() == ' ')
        request.pop_back();
    return request;
}

void start_search(App& app) {
    if (app.nap.searching) return;
    if (!online(app.nap)) {
        app.view->message_box("wn_base", "You're not connected !");
        return;
    }
    std::string artist = form_text(app, "tx_search_artist");
    std::string title = form_text(app, "tx_search_title");
    // With both texts empty nothing is sent and the form and results stay as they were.
    if (artist.empty() && title.empty()) return;

    app.view->tree_clear("tr_search");
    discard_results(app);
    app.view->set_text("lb_search", "Searching ...");
    app.view->set_enabled("bt_search_find", false);

    std::string request = build_search_request(
        artist, title, app.view->value("ni_search_max"), combo_position(app, "cb_search_connop", 3),
        combo_position(app, "cb_search_conn", 10), combo_position(app, "cb_search_bitrateop", 3),
        combo_position(app, "cb_search_bitrate", 13));
    send_message(app, 200, "%s", request.c_str());
    app.search.answers_due.push_back(0);
    app.nap.searching = true;
}

bool read_search_result(const MessageTokens& t, SearchResult& r) {
    if (t[0].empty() || t[6].empty()) return false;
    r.filename = t[0];
    r.checksum = t[1];
    // Read as atoi would, a sign included; the size may pass 2 GiB.
    r.size = parse_number(t[2], INT_MIN, LLONG_MAX / 16);
    r.bitrate = int(parse_number(t[3], INT_MIN, INT_MAX));
    r.frequency = int(parse_number(t[4], INT_MIN, INT_MAX));
    r.length = int(parse_number(t[5], INT_MIN, INT_MAX));
    r.user = t[6];
    r.address = static_cast<unsigned long>(parse_number(t[7], 0, 0xFFFFFFFFLL));
    long long speed = parse_number(t[8], INT_MIN, INT_MAX);
    // A link speed outside 0..10 is stored as 0.
    r.link_speed = speed >= 0 && speed <= 10 ? int(speed) : 0;
    r.weight = int(parse_number(t[9], INT_MIN, INT_MAX));
    return true;
}

void search_result(App& app, const MessageTokens& t) {
    auto& results = app.search.results;
    // Answers past the cap, or arriving when no search runs, are dropped before parsing.
    if (!app.nap.searching || results.size() >= std::size_t(max_search_results)) return;
    auto r = std::make_unique<SearchResult>();
    if (!read_search_result(t, *r)) return;
    results.push_back(std::move(r));

    long long now = app.clock->now_ns();
    int count = int(results.size());
    // The label changes at every fifth result or once 100 ms have passed since its last change, so
    // results 1 to 4 arriving within 100 ms leave it alone and the fifth shows Found: 5.
    if (count % 5 == 0 || now - app.search.label_mark_ns >= 100'000'000) {
        app.view->set_text("lb_search", "Searching... Found: " + std::to_string(count));
        app.search.label_mark_ns = now;
    }
}

void search_end(App& app) {
    if (!app.nap.searching) return;
    sort_and_show_results(app);
    app.view->set_text("lb_search",
                       "Returned " + std::to_string(app.search.results.size()) + " results.");
    app.view->set_enabled("bt_search_find", true);
    app.nap.searching = false;
}

void search_abort(App& app) {
    if (!app.nap.searching) return;
    app.nap.searching = false;
    discard_results(app);
    app.view->set_text("lb_search", "");
    app.view->set_enabled("bt_search_find", true);
}

void clear_search_results(App& app) {
    if (app.search.results.empty()) return;
    app.view->tree_clear("tr_search");
    discard_results(app);
    app.view->set_text("lb_search", "");
}

} // namespace quavern
