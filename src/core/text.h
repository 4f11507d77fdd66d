#pragma once
// Shared text helpers: charset conversion, thousands separators, quotes, the scrambler.
#include <string>

namespace quavern {

struct App;

std::string to_display_charset(const App& app, const std::string& text);    // charset -> UTF-8
std::string from_display_charset(const App& app, const std::string& text);  // UTF-8 -> charset
std::string format_thousands(long long value);
std::string replace_double_quotes(const std::string& text);
std::string scramble_text(const std::string& text);
std::string unscramble_text(const std::string& text);

}  // namespace quavern
