#pragma once
// The character sets offered for the network's texts, by their displayed names, and the
// translation between the chosen one and the UTF-8 that widgets hold.
#include <span>
#include <string>

namespace quavern {

struct App;

struct CharsetName {
    const char* display; // shown in the preferences and stored in Settings::charset
    const char* iconv;   // the name iconv knows it by
};

inline constexpr const char* default_charset = "Western European (ISO 8859-1)";

// Every set the program offers, in the order the preferences list them.
std::span<const CharsetName> charset_names();
// The iconv name of a displayed name; nullptr when the name is not offered.
const char* iconv_charset_of(const std::string& display);

// A pair of iconv descriptors (set -> UTF-8 and back); inactive until opened.
class Translation {
  public:
    Translation() = default;
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    int open(const char* iconv_name); // 0, or -1 when iconv does not know the set
    void close();
    bool active() const { return to_utf8_ != nullptr; }

    // Both cut their output at 4999 bytes; a failed translation returns the input unchanged.
    std::string to_utf8(const std::string& text) const;
    std::string from_utf8(const std::string& text) const;

  private:
    void* to_utf8_ = nullptr;
    void* from_utf8_ = nullptr;
};

// Switches the translation to a displayed name. Returns 0, or -1 for a name that is not
// offered or that iconv cannot open (the previous translation stays).
int set_charset(App& app, const std::string& display);

} // namespace quavern
