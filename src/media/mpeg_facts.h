#pragma once
// Bit rate, frequency and length of a shared file, for the shared index (which may not link
// media: start-up hands this over as App::Hooks::mpeg_facts).
#include <string>
#include <string_view>

#include "core/share_state.h"

namespace quavern {

// `head` is the start of the file at `path` (already read for its checksum) and `size` its
// whole size. Files not named like MPEG audio, or without a frame, give all 0.
// Named like MPEG audio: *.mpa, *.mpp, *.mp1, *.mp2, *.mp3 (in one letter case).
bool is_mpeg_name(const std::string& path);

MpegFacts mpeg_facts(const std::string& path, std::string_view head, long long size);

} // namespace quavern
