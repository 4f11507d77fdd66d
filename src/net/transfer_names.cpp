/*
 * Small text helpers for remote names and numbers: the part after the last backslash, an ASCII
 * case-insensitive order for the list sorts, a name fit for a local file, and bounded number
 * parsing.
 */
#include "net/transfer_names.h"

#include <cstring>

namespace quavern {

std::string_view remote_file_view(const std::string& remote) {
    // memrchr scans a word at a time; the lists call this twice per comparison when they sort.
    const auto* slash = static_cast<const char*>(memrchr(remote.data(), '\\', remote.size()));
    std::string_view v(remote);
    return slash ? v.substr(std::size_t(slash - remote.data()) + 1) : v;
}

std::string remote_file_part(const std::string& remote) {
    return std::string(remote_file_view(remote));
}

// Only A-Z are folded; when one string is a prefix of the other, the shorter sorts first, so "abc"
// against "ABCD" gives -1.
int compare_nocase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string local_file_name(const std::string& remote) {
    std::string name = remote_file_part(remote);
    // Every byte outside letters, digits, dot, dash and underscore becomes '_', so "a b.mp3"
    // becomes "a_b.mp3".
    for (char& c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    // Names of 48 bytes or more keep their last 47, which keeps the extension.
    if (name.size() >= 48) name = name.substr(name.size() - 47);
    // These would name the incoming directory itself or its parent.
    if (name.empty() || name == "." || name == "..")
        name = std::string(name.empty() ? 1 : name.size(), '_');
    return name;
}

long long parse_number(const std::string& text, long long low, long long high) {
    std::size_t i = 0, n = text.size();
    while (i < n && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Once past the larger bound the value only needs to stay past it.
    long long cap = high > -low ? high : -low;
    if (cap > 100'000'000'000'000'000LL || cap < 0) cap = 100'000'000'000'000'000LL;
    long long value = 0;
    // Digits stop at the first non-digit. Growth stops once value passes cap, and the clamp below
    // brings the result back inside low..high: "-12x" with 0..100 gives 0.
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= cap) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    return value < low ? low : value > high ? high : value;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace quavern
