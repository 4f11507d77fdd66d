#pragma once
// Line reading and the .qpl line test of play-list files.
#include <cstdio>
#include <optional>
#include <string>

namespace quavern {

enum class LineRead { ok, too_long, end };

// One line without its trailing LF/CR, cut at an embedded NUL. A line longer than max
// characters is read through and reported as too_long.
LineRead read_list_line(std::FILE* in, std::string& line, std::size_t max);

// The path of a usable .qpl line ("URL...=file://path" naming an MP3), none otherwise.
std::optional<std::string> qpl_path(const std::string& line);

bool is_qpl_name(const std::string& name);

} // namespace quavern
