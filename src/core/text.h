#pragma once
// Shared text helpers: charset conversion, thousands separators, quotes, the scrambler.
#include <cstddef>
#include <string>

namespace quavern {

struct App;

std::string to_display_charset(const App& app, const std::string& text);   // charset -> UTF-8
std::string from_display_charset(const App& app, const std::string& text); // UTF-8 -> charset
std::string format_thousands(long long value);
std::string replace_double_quotes(const std::string& text);
// Scrambling takes at most scramble_limit bytes; unscrambling gives at most unscramble_limit.
inline constexpr std::size_t scramble_limit = 199;
inline constexpr std::size_t unscramble_limit = 399;
// Longest password a Settings field keeps (its scrambled form must fit 100 bytes).
inline constexpr std::size_t password_limit = 49;
std::string scramble_text(const std::string& text);
std::string unscramble_text(const std::string& text);

} // namespace quavern
