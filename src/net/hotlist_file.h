#pragma once
// hotlist.txt: one "name alert" line per hot-list entry, in table order.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hotlist_state.h"

namespace quavern {

struct App;

struct HotlistLine {
    std::string name;
    bool alert = false;
};

inline constexpr std::size_t hotlist_line_limit = 999;
inline constexpr std::size_t hotlist_file_limit = 16 << 20; // bytes read at most

// The entries a file's bytes give, at most 500: each line is cut to 999 bytes (and at a NUL),
// the name is its first word cut to 499 bytes, the alert any non-zero number after it.
// Lines without a name are skipped; a name met twice is kept twice, as the user wrote it.
std::vector<HotlistLine> parse_hotlist_text(std::string_view bytes);
std::string format_hotlist_text(const std::vector<std::unique_ptr<HotlistEntry>>& entries);

// Start-up: replaces the table with the file's entries, sorted and shown. -1 when the file
// cannot be read (nothing changes), else 0.
int load_hotlist(App& app);
// After every change and at close: writes the file anew (mode 0600), or deletes it when the
// table is empty. Failures are silent.
void save_hotlist(App& app);

} // namespace quavern
