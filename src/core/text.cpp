#include "core/text.h"

#include "core/app.h"

namespace quavern {

// Placeholder conversions until the iconv table lands.
std::string to_display_charset(const App&, const std::string& text) { return text; }
std::string from_display_charset(const App&, const std::string& text) { return text; }

std::string format_thousands(long long value) {
    std::string digits = std::to_string(value);
    std::string out;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        if ((n - 1 - i) % 3 == 0 && i != n - 1) out += ',';
    }
    return out;
}

std::string replace_double_quotes(const std::string& text) {
    std::string out = text.substr(0, 2015);
    for (char& c : out)
        if (c == '"') c = '\'';
    return out;
}

std::string scramble_text(const std::string& text) {
    std::string out;
    std::string in = text.substr(0, 199);
    for (auto it = in.rbegin(); it != in.rend(); ++it) {
        int v = static_cast<signed char>(*it);
        out += char('0' + v / 8);
        out += char('0' + v % 8);
    }
    return out;
}

std::string unscramble_text(const std::string& text) {
    std::string out;
    if (text.size() < 2) return out;
    for (std::size_t end = text.size(); end >= 2 && out.size() < 399; end -= 2) {
        int c1 = text[end - 2] - '0', c2 = text[end - 1] - '0';
        out += char((c1 * 8 + c2) & 0xFF);
    }
    return out;
}

}  // namespace quavern
