/*
 * Implements the input lines' twenty-entry history and the lookup of a web address under a click
 * in an area's text. history_push shifts the entries down and resets the position to 0, the live
 * line. history_up saves the live line as it leaves it and walks to older entries; history_down
 * walks back and restores the saved line at position 0.
 */
#include "core/console_input.h"

#include <algorithm>
#include <cctype>

namespace quavern {

void history_push(InputHistory& history, const std::string& line) {
    auto& e = history.entries;
    // The oldest entry falls off the end, and each other entry moves down one slot.
    std::move_backward(e.begin(), e.end() - 1, e.end());
    e[0] = line.substr(0, history_line_max);
    history.position = 0;
}

std::optional<std::string> history_up(InputHistory& history, const std::string& current) {
    int& pos = history.position;
    // Up stops at the last slot or at the first empty entry, so a short history never shows a
    // blank line.
    if (pos > int(history.entries.size()) - 1 || history.entries[pos].empty()) return std::nullopt;
    if (pos == 0) history.saved_line = current.substr(0, history_line_max);
    ++pos;
    return history.entries[pos - 1];
}

std::optional<std::string> history_down(InputHistory& history) {
    int& pos = history.position;
    if (pos <= 0) return std::nullopt;
    --pos;
    // After two Ups the position is 2, showing entries[1]. Down then shows entries[0] at position
    // 1, and the saved live line at 0.
    return pos == 0 ? history.saved_line : history.entries[pos - 1];
}

namespace {

bool starts_with_nocase(const std::string& text, std::size_t at, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size()) return false;
        // The prefixes are written in lower case, so only the text side needs folding.
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    }
    return true;
}

bool word_end(char c) {
    return c == ' ' || c == '\n';
}

} // namespace

std::string find_address(const std::string& text, std::size_t offset) {
    if (text.empty()) return {};
    // A click past the end counts as a click on the last byte.
    offset = std::min(offset, text.size() - 1);
    std::size_t space = text.rfind(' ', offset);
    // With no space before the click, the word opens the text, so it yields nothing.
    if (space == std::string::npos) return {};
    // A line end between the space and the click means the word opens its line.
    std::size_t line_end = text.find('\n', space);
    if (line_end != std::string::npos && line_end <= offset) return {};
    std::size_t start = space + 1;
    if (start >= text.size() || word_end(text[start])) return {};
    for (std::size_t at = start; at < text.size() && !word_end(text[at]); ++at) {
        bool full =
            starts_with_nocase(text, at, "http://") || starts_with_nocase(text, at, "file://");
        if (!full && !starts_with_nocase(text, at, "www.")) continue;
        std::size_t end = at;
        while (end < text.size() && !word_end(text[end]))
            ++end;
        std::string word = text.substr(at, end - at);
        return full ? word : "http://" + word;
    }
    return {};
}

} // namespace quavern
