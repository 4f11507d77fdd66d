#include "net/hotlist_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/app.h"
#include "net/hotlist.h"
#include "net/transfer_names.h"

namespace quavern {

namespace {

bool blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool taken(const std::vector<HotlistLine>& lines, std::string_view name) {
    for (const HotlistLine& l : lines)
        if (compare_nocase(l.name, name) == 0) return true;
    return false;
}

// The next line without its end; a line longer than the limit loses its tail.
std::string_view next_line(std::string_view& rest) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    line = line.substr(0, line.find('\0'));
    return line.substr(0, hotlist_line_limit);
}

bool read_file(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    while (bytes.size() < hotlist_file_limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    if (bytes.size() > hotlist_file_limit) bytes.resize(hotlist_file_limit);
    return true;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

std::vector<HotlistLine> parse_hotlist_text(std::string_view bytes) {
    std::vector<HotlistLine> lines;
    while (!bytes.empty() && lines.size() < max_hotlist) {
        std::string_view line = next_line(bytes);
        std::size_t start = 0;
        while (start < line.size() && blank(line[start]))
            ++start;
        std::size_t end = start;
        while (end < line.size() && !blank(line[end]))
            ++end;
        if (end == start) continue;
        std::string_view name = line.substr(start, std::min(end - start, hotlist_name_limit));
        if (taken(lines, name)) continue;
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
    if (!read_file(user_file(app, "hotlist.txt"), bytes)) return -1;
    app.view->tree_clear("tr_hotlist");
    auto& entries = app.hotlist.entries;
    entries.clear();
    for (HotlistLine& l : parse_hotlist_text(bytes)) {
        auto e = std::make_unique<HotlistEntry>();
        e->name = std::move(l.name);
        e->alert = l.alert;
        entries.push_back(std::move(e));
    }
    if (!entries.empty()) sort_and_show_hotlist(app);
    return 0;
}

void save_hotlist(App& app) {
    std::string path = user_file(app, "hotlist.txt");
    std::string text = format_hotlist_text(app.hotlist.entries);
    if (text.empty()) {
        ::unlink(path.c_str());
        return;
    }
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    bool ok = write_all(fd, text);
    if (::close(fd) != 0) ok = false;
    // A half-written list never replaces a good one.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

} // namespace quavern
