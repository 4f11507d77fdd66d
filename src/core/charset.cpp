/*
 * Maps the offered charset display names to iconv names, and runs the Translation's pair of iconv
 * descriptors, converting text to and from UTF-8 through a fixed buffer. open acquires both
 * directions before dropping the old pair, so a failed open leaves the current translation
 * working. set_charset goes through it. An inactive direction, empty input or a failed conversion
 * hands back the input unchanged.
 */
#include "core/charset.h"

#include <cerrno>
#include <iconv.h>

#include "core/app.h"

namespace quavern {

namespace {

constexpr CharsetName names[] = {
    {"Western European (ISO 8859-1)", "ISO-8859-1"},
    {"Western European (ISO 8859-15)", "ISO-8859-15"},
    {"Western European (Windows-1252)", "CP1252"},
    {"Central European (ISO 8859-2)", "ISO-8859-2"},
    {"Central European (Windows-1250)", "CP1250"},
    {"South European (ISO 8859-3)", "ISO-8859-3"},
    {"Baltic (ISO 8859-13)", "ISO-8859-13"},
    {"Cyrillic (ISO 8859-5)", "ISO-8859-5"},
    {"Cyrillic (KOI8-R)", "KOI8-R"},
    {"Cyrillic (KOI8-U)", "KOI8-U"},
    {"Cyrillic (Windows-1251)", "CP1251"},
    {"Greek (ISO 8859-7)", "ISO-8859-7"},
    {"Turkish (ISO 8859-9)", "ISO-8859-9"},
    {"Hebrew (ISO 8859-8)", "ISO-8859-8"},
    {"Arabic (ISO 8859-6)", "ISO-8859-6"},
    {"Japanese (Shift_JIS)", "SHIFT_JIS"},
    {"Japanese (EUC-JP)", "EUC-JP"},
    {"Chinese Simplified (GB2312)", "GB2312"},
    {"Chinese Traditional (Big5)", "BIG5"},
    {"Korean (EUC-KR)", "EUC-KR"},
    {"Unicode (UTF-8)", "UTF-8"},
};

constexpr std::size_t output_limit = 4999;

iconv_t handle(void* h) {
    return static_cast<iconv_t>(h);
}

// Converts the whole text, keeping at most output_limit bytes; false on any other failure.
bool convert(void* cd, const std::string& text, std::string& out) {
    // Resetting first keeps shift state left over from an earlier conversion that was cut off from
    // affecting this one.
    iconv(handle(cd), nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
    char buffer[output_limit];
    // POSIX iconv takes a non-const char** input; it advances the pointer and only reads the
    // bytes.
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* at = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t r = iconv(handle(cd), &in, &in_left, &at, &out_left);
    // E2BIG means the buffer filled, and the bytes converted so far are kept as the cut output.
    // Any other error, such as an invalid sequence, fails the whole call.
    if (r == std::size_t(-1) && errno != E2BIG) return false;
    // The closing shift sequence is flushed only after a complete conversion, and only if room
    // remains in the buffer.
    if (r != std::size_t(-1)) iconv(handle(cd), nullptr, nullptr, &at, &out_left);
    out.assign(buffer, std::size_t(at - buffer));
    return true;
}

} // namespace

std::span<const CharsetName> charset_names() {
    return names;
}

const char* iconv_charset_of(const std::string& display) {
    for (const auto& n : names)
        if (display == n.display) return n.iconv;
    return nullptr;
}

Translation::~Translation() {
    close();
}

int Translation::open(const char* iconv_name) {
    iconv_t to = iconv_open("UTF-8", iconv_name);
    // iconv_open signals failure with (iconv_t)-1, not null.
    if (to == iconv_t(-1)) return -1;
    iconv_t from = iconv_open(iconv_name, "UTF-8");
    if (from == iconv_t(-1)) {
        iconv_close(to);
        return -1;
    }
    // Both new descriptors are open before the old ones close, so neither failure path above
    // leaves the translation half switched.
    close();
    to_utf8_ = to;
    from_utf8_ = from;
    return 0;
}

void Translation::close() {
    // A null pointer marks a direction that was never opened or is already closed.
    if (to_utf8_) iconv_close(handle(to_utf8_));
    if (from_utf8_) iconv_close(handle(from_utf8_));
    to_utf8_ = from_utf8_ = nullptr;
}

std::string Translation::to_utf8(const std::string& text) const {
    std::string out;
    if (!to_utf8_ || text.empty() || !convert(to_utf8_, text, out)) return text;
    return out;
}

std::string Translation::from_utf8(const std::string& text) const {
    std::string out;
    if (!from_utf8_ || text.empty() || !convert(from_utf8_, text, out)) return text;
    return out;
}

int set_charset(App& app, const std::string& display) {
    const char* name = iconv_charset_of(display);
    if (!name) return -1;
    return app.translation.open(name);
}

} // namespace quavern
