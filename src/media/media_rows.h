#pragma once
// Row texts and totals shared by the play list and the library:
// Filename, Filesize, MPEG, Mode, Freq, B/R, Len.
#include <cstdint>
#include <string>

namespace quavern {

struct App;

struct MediaFacts {
    int version = 0, mpeg25 = 0, layer = 0;
    char mode = 0;
    int bitrate = 0, frequency = 0;
    std::int64_t seconds = 0;
    int vbr = 0;
};

// "name\tsize", followed by the MPEG columns when full is set. name is in the configured
// charset and is converted here.
std::string media_columns(const App& app, const std::string& name, std::int64_t size,
                          const MediaFacts& facts, bool full);

// "Files: ...   Size: ... Mb   Length: h:mm:ss"
std::string media_totals(std::int64_t files, double bytes, std::int64_t seconds);

// The part of a path after its last "/".
std::string base_name(const std::string& path);
// The part up to and including its last "/", empty when there is none.
std::string dir_part(const std::string& path);

// Shell-style test of a name against a pattern, after lower-casing the name.
bool name_matches(const std::string& name, const char* pattern);

} // namespace quavern
