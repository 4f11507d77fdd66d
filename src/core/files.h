#pragma once
// Whole small files: read with a bound, and replaced in one step.
#include <cstddef>
#include <string>
#include <string_view>

namespace quavern {

// Appends at most `most` bytes of the file to `bytes`; false when it cannot be opened.
bool read_file_bounded(const std::string& path, std::size_t most, std::string& bytes);

// Writes path + ".new" (mode 0600, never through a link) and renames it over path, so a failed
// or cut write leaves the old file as it was. With sync the bytes reach the disk first.
bool replace_file(const std::string& path, std::string_view bytes, bool sync = false);

} // namespace quavern
