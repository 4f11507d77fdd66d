/*
 * Builds the row and totals texts shown by the library and the play list, plus small helpers for
 * splitting paths and matching names.
 */
#include "media/media_rows.h"

#include <fnmatch.h>

#include <cctype>
#include <cstdio>

#include "core/text.h"
#include "media/mpg_reader.h"

namespace quavern {

std::string media_columns(const App& app, const std::string& name, std::int64_t size,
                          const MediaFacts& f, bool full) {
    std::string row = to_display_charset(app, name) + "\t" + format_thousands(size);
    if (!full) return row;
    char rest[160];
    // 5 after the dot marks mpeg25 equal to 2, so version 2, layer 3 gives "2.5L3"; a "*" before
    // the bit rate marks VBR, and 245 seconds show as 4:05.
    std::snprintf(rest, sizeof rest, "\t%d.%dL%d\t%s\t%d\t%s%d\t%lld:%02d", f.version,
                  f.mpeg25 == 2 ? 5 : 0, f.layer, mode_word(f.mode), f.frequency, f.vbr ? "*" : "",
                  f.bitrate, static_cast<long long>(f.seconds / 60), int(f.seconds % 60));
    return row + rest;
}

std::string media_totals(std::int64_t files, double bytes, std::int64_t seconds) {
    char tail[80];
    // 3725 seconds give 1:02:05; hours are not wrapped.
    std::snprintf(tail, sizeof tail, " Mb   Length: %lld:%02d:%02d",
                  static_cast<long long>(seconds / 3600), int(seconds % 3600 / 60),
                  int(seconds % 60));
    return "Files: " + format_thousands(files) +
           "   Size: " + format_thousands(static_cast<long long>(bytes / 1000000.0)) + tail;
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_part(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool name_matches(const std::string& name, const char* pattern) {
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Only the name is lowered, so a pattern with capitals never matches a capital in the name.
    return fnmatch(pattern, lower.c_str(), 0) == 0;
}

} // namespace quavern
