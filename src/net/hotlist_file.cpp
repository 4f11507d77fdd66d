/*
 * Converts between hotlist.txt and the hot-list table. parse_hotlist_text splits the bytes with
 * next_line and takes a name and an alert flag from each line. load_hotlist rebuilds the table
 * from those lines and shows it sorted. format_hotlist_text and save_hotlist write the table back,
 * or delete the file when the table is empty.
 */
#include "net/hotlist_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/app.h"
#include "core/files.h"
#include "net/hotlist.h"
#include "net/transfer_names.h"

namespace quavern {

namespace {

// The next line without its end; a line longer than the limit loses its tail.
std::string_view next_line(std::string_view& rest) {
    // When there is no '\n', the whole remainder is the line and rest becomes empty, which ends
    // the caller's loop.
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    line = line.substr(0, line.find('\0'));
    return line.substr(0, hotlist_line_limit);
}

} // namespace

std::vector<HotlistLine> parse_hotlist_text(std::string_view bytes) {
    std::vector<HotlistLine> lines;
    while (!bytes.empty() && lines.size() < max_hotlist) {
        std::string_view line = next_line(bytes);
        std::size_t start = 0;
        while (start < line.size() && is_blank(line[start]))
            ++start;
        std::size_t end = start;
        while (end < line.size() && !is_blank(line[end]))
            ++end;
        // A blank line is skipped and does not count toward max_hotlist.
        if (end == start) continue;
        std::string_view name = line.substr(start, std::min(end - start, hotlist_name_limit));
        std::string after(line.substr(end));
        lines.push_back({std::string(name), parse_number(after, -1, 1) != 0});
    }
    return lines;
}

std::string format_hotlist_text(const std::vector<std::unique_ptr<HotlistEntry>>& entries) {
    std::string text;
    for (const auto& e : entries)
        if (e) text += e->name + (e->alert ? " 1\n" : " 0\n");
    return text;
}

int load_hotlist(App& app) {
    std::string bytes;
    if (!read_file_bounded(user_file(app, "hotlist.txt"), hotlist_file_limit, bytes)) return -1;
    app.view->tree_clear("tr_hotlist");
    auto& entries = app.hotlist.entries;
    entries.clear();
    for (HotlistLine& l : parse_hotlist_text(bytes)) {
        auto e = std::make_unique<HotlistEntry>();
        e->name = std::move(l.name);
        e->alert = l.alert;
        entries.push_back(std::move(e));
    }
    // An empty file leaves the tree cleared and the table empty.
    if (!entries.empty()) sort_and_show_hotlist(app);
    return 0;
}

void save_hotlist(App& app) {
    std::string path = user_file(app, "hotlist.txt");
    std::string text = format_hotlist_text(app.hotlist.entries);
    // An empty table removes the file instead of writing an empty one.
    if (text.empty()) {
        ::unlink(path.c_str());
        return;
    }
    replace_file(path, text); // a half-written list never replaces a good one
}

} // namespace quavern
