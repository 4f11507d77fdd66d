/*
 * Reads play-list lines and takes MP3 paths out of .qpl lines.
 */
#include "media/playlist_file.h"

#include <cstring>

#include "media/media_rows.h"

namespace quavern {

LineRead read_list_line(std::FILE* in, std::string& line, std::size_t max) {
    line.clear();
    bool any = false, too_long = false, nul = false;
    int c;
    while ((c = getc_unlocked(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\0') nul = true;
        if (nul) continue;
        // Up to max+1 characters are kept, enough to judge the length once a CR is stripped. With
        // max 3, "abc\r\n" keeps "abc\r", strips the CR and is ok; "abcd\r\n" keeps "abcd" and is
        // too_long.
        if (line.size() < max + 1) line += char(c);
    }
    if (!any) return LineRead::end;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.size() > max) too_long = true;
    return too_long ? LineRead::too_long : LineRead::ok;
}

std::optional<std::string> qpl_path(const std::string& line) {
    if (line.compare(0, 3, "URL") != 0) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || line.compare(eq + 1, 7, "file://") != 0) return std::nullopt;
    if (!name_matches(line, "*.mp[ap123]")) return std::nullopt;
    return line.substr(eq + 8);
}

bool is_qpl_name(const std::string& name) {
    return name_matches(name, "*.qpl");
}

} // namespace quavern
