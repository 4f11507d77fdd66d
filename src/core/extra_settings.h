#pragma once
// Settings kept beside quavern.cfg in "quavern.ini": one "key=value" line each. The binary
// record keeps its fixed layout; every setting added since lives here. A new setting is a
// field below and a row in the key table of extra_settings.cpp.
#include <string>
#include <string_view>

namespace quavern {

struct App;

struct ExtraSettings {
    std::string join_channels; // "channels": joined at every login, separated by single spaces
};

inline constexpr const char* extra_settings_name = "quavern.ini";
inline constexpr std::size_t extra_settings_limit = 65536; // bytes read at most

// A file's text over the defaults: unknown keys, bad values and broken lines are skipped, so
// what they named keeps its default.
ExtraSettings parse_extra_settings(std::string_view text);
std::string format_extra_settings(const ExtraSettings& settings);

// The channels field as stored: names separated by single spaces; empty when any name is
// unusable (a control byte, longer than max_channel_name, or too many names).
inline constexpr std::size_t max_channel_name = 64;
inline constexpr std::size_t max_join_channels = 20;
std::string clean_channel_names(std::string_view text, bool& valid);

void load_extra_settings(App& app);
int save_extra_settings(App& app); // 0, or -1 when the file could not be replaced

} // namespace quavern
