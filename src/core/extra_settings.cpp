/*
 * Reads and writes quavern.ini through a table of keys. Each row pairs a name with an
 * ExtraSettings field, given as a member pointer, and a cleaning function, so parse and format
 * walk the same rows. Parsing starts from the defaults and lets each valid value overwrite them.
 * Formatting writes every row back as key=value. Loading falls back to the defaults when the file
 * cannot be read, and saving replaces the file whole.
 */
#include "core/extra_settings.h"

#include "core/app.h"
#include "core/files.h"

namespace quavern {

namespace {

struct ExtraKey {
    const char* name;
    std::string ExtraSettings::*field;
    // The value as kept, or valid = false to keep the default.
    std::string (*clean)(std::string_view value, bool& valid);
};

const ExtraKey keys[] = {
    {"channels", &ExtraSettings::join_channels, clean_channel_names},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A trailing \r is dropped, so files with CRLF line ends parse the same.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string clean_channel_names(std::string_view text, bool& valid) {
    valid = true;
    std::string names;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view name = text.substr(at, end - at);
        at = end + 1;
        // Runs of spaces give empty names, which are skipped, so "a  b" is stored as "a b".
        if (name.empty()) continue;
        bool control = false;
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) control = true;
        // One bad name rejects the whole list rather than just that name. The count rises once per
        // name, so the 21st name fails.
        if (control || name.size() > max_channel_name || ++count > max_join_channels) {
            valid = false;
            return {};
        }
        if (!names.empty()) names += ' ';
        names += name;
    }
    return names;
}

ExtraSettings parse_extra_settings(std::string_view text) {
    ExtraSettings settings;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no newline still parses.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, equals));
        for (const ExtraKey& k : keys) {
            // When a key repeats, each valid line overwrites the one before, so the last valid
            // line wins.
            if (key != k.name) continue;
            bool valid = false;
            std::string value = k.clean(trim(line.substr(equals + 1)), valid);
            // An invalid value leaves the field as it was: the default, or an earlier line's
            // value.
            if (valid) settings.*k.field = std::move(value);
        }
    }
    return settings;
}

std::string format_extra_settings(const ExtraSettings& settings) {
    std::string text;
    for (const ExtraKey& k : keys)
        text += std::string(k.name) + "=" + settings.*k.field + "\n";
    return text;
}

void load_extra_settings(App& app) {
    std::string text;
    // A file that is missing or unreadable parses as empty text, which gives every default.
    if (!read_file_bounded(user_file(app, extra_settings_name), extra_settings_limit, text))
        text.clear();
    app.extra = parse_extra_settings(text);
}

int save_extra_settings(App& app) {
    return replace_file(user_file(app, extra_settings_name), format_extra_settings(app.extra), true)
               ? 0
               : -1;
}

} // namespace quavern
