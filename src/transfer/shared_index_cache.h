#pragma once
// The shared index's cache: what was read of each file, keyed by path, size and modification
// time, so a restart over an unchanged folder reads no file again.
#include <string>
#include <string_view>
#include <vector>

#include "core/share_state.h"

namespace quavern {

// The file in the user's directory.
inline constexpr const char* share_cache_name = "shared.cache";
// A cache larger than this is not ours (or not worth reading in one go).
inline constexpr std::size_t share_cache_limit = 64u << 20;

// The records (names left empty: they follow from the folder). Anything that is not a
// whole cache of this format, to its last byte, gives none: a cut or foreign file costs
// one full indexing, never a wrong checksum.
std::vector<SharedFile> parse_share_cache(std::string_view bytes);
std::string build_share_cache(const std::vector<SharedFile>& files);

// Read and written whole; the write replaces the old file in one step, mode 0600.
std::vector<SharedFile> load_share_cache(const std::string& path);
bool save_share_cache(const std::string& path, const std::vector<SharedFile>& files);

} // namespace quavern
