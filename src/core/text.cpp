/*
 * Text helpers used across the program: charset conversion through the app's translation, numbers
 * grouped with commas, quote swapping, and a reversible scrambler that turns each byte into two
 * digit characters and back.
 */
#include "core/text.h"

#include <iterator>

#include "core/app.h"

namespace quavern {

// Without a translation (tests, or before start-up chose a set) texts pass unchanged.
std::string to_display_charset(const App& app, const std::string& text) {
    return app.translation.to_utf8(text);
}
std::string from_display_charset(const App& app, const std::string& text) {
    return app.translation.from_utf8(text);
}

std::string format_thousands(long long value) {
    // Negating in unsigned arithmetic keeps the lowest long long in range. Digits are built least
    // significant first, with a comma before every fourth, so -1234567 becomes "765,432,1-" and is
    // then reversed to "-1,234,567".
    unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : value;
    char reversed[32];
    int n = 0, digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0) reversed[n++] = ',';
        reversed[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude);
    if (value < 0) reversed[n++] = '-';
    return std::string(std::make_reverse_iterator(reversed + n),
                       std::make_reverse_iterator(reversed));
}

std::string replace_double_quotes(const std::string& text) {
    std::string out = text.substr(0, 2015);
    for (char& c : out)
        if (c == '"') c = '\'';
    return out;
}

std::string scramble_text(const std::string& text) {
    std::string out;
    std::string in = text.substr(0, scramble_limit);
    // Bytes are taken in reverse order, each written as value/8 and then value%8 added to '0', so
    // 'A' (65) gives "81".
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
    // Pairs are read from the end backwards, which undoes the scrambler's reversal; with an odd
    // length, the leading character is ignored.
    for (std::size_t end = text.size(); end >= 2 && out.size() < unscramble_limit; end -= 2) {
        int c1 = text[end - 2] - '0', c2 = text[end - 1] - '0';
        out += char((c1 * 8 + c2) & 0xFF);
    }
    return out;
}

} // namespace quavern
