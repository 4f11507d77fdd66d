// Result order by column and the rows of tr_search.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/app.h"
#include "core/text.h"
#include "net/search.h"
#include "net/transfer_names.h"

namespace quavern {

namespace {

// A stored value outside 0..6 falls back to column 0.
int sort_column(const App& app) {
    int column = int(app.settings.search_sort);
    return column >= 0 && column <= 6 ? column : 0;
}

} // namespace

// Filenames compare case-insensitively on remote_file_view; columns 1 to 4 go through descending
// and break ties by link speed; the user column has no tie-break; 6 and any other value compare
// link speed alone.
int compare_results(const SearchResult& a, const SearchResult& b, int column) {
    int c = 0;
    switch (column) {
    case 0:
        c = compare_nocase(remote_file_view(a.filename), remote_file_view(b.filename));
        break;
    case 1:
        c = descending(a.size, b.size);
        break;
    case 2:
        c = descending(a.bitrate, b.bitrate);
        break;
    case 3:
        c = descending(a.frequency, b.frequency);
        break;
    case 4:
        c = descending(a.length, b.length);
        break;
    case 5:
        return compare_nocase(a.user, b.user);
    default:
        return descending(a.link_speed, b.link_speed);
    }
    return c != 0 ? c : descending(a.link_speed, b.link_speed);
}

// Columns are tab-separated; the length in seconds shows as m:ss, so 245 becomes 4:05.
std::string search_row_text(const SearchResult& r) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t%d:%02d\t", r.bitrate, r.frequency,
                  r.length / 60, r.length % 60);
    return std::string(remote_file_view(r.filename)) + "\t" + format_thousands(r.size) + numbers +
           r.user + "\t" + link_speed_name(r.link_speed);
}

void sort_and_show_results(App& app) {
    auto& results = app.search.results;
    int column = sort_column(app);
    // std::sort is not stable, so rows that compare equal may come in any order.
    std::sort(results.begin(), results.end(), [column](const auto& a, const auto& b) {
        return compare_results(*a, *b, column) < 0;
    });
    std::vector<View::TreeRow> rows;
    rows.reserve(results.size());
    for (const auto& r : results)
        rows.push_back(
            {to_display_charset(app, search_row_text(*r)), link_speed_image(r->link_speed)});
    app.view->tree_clear("tr_search");
    app.view->tree_append("tr_search", rows);
}

void set_search_sort(App& app, int column) {
    if (column < 0 || column > 6) return;
    // With no results the setting is left unchanged, and picking the current column does nothing.
    if (app.search.results.empty() || column == sort_column(app)) return;
    app.settings.search_sort = std::uint32_t(column);
    sort_and_show_results(app);
}

} // namespace quavern
