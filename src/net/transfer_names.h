#pragma once
// Remote names, local file names and numbers read from outside text.
#include <string>
#include <string_view>

namespace quavern {

// The part after the last backslash, or the whole name when it has none.
std::string remote_file_part(const std::string& remote);
std::string_view remote_file_view(const std::string& remote); // the same, without a copy

// Byte order with ASCII letters compared without regard to case: < 0, 0 or > 0.
int compare_nocase(std::string_view a, std::string_view b);
// Negative when a is larger: the number columns of every list sort largest first.
template <typename T> int descending(T a, T b) {
    return a == b ? 0 : a > b ? -1 : 1;
}

// A file name safe inside the incoming directory: only letters, digits, '.', '-', '_';
// the last 47 characters when longer; never empty, "." or "..".
std::string local_file_name(const std::string& remote);

// A space, tab or line-break character, whatever the locale.
inline bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading-number conversion like atoi (spaces, a sign, digits; 0 when none), clamped to
// [low, high] instead of overflowing.
long long parse_number(const std::string& text, long long low, long long high);

// True when the text is only decimal digits (at least one).
bool all_digits(std::string_view text);

} // namespace quavern
