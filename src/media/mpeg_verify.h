#pragma once
// Walking the frame chain of a whole MPEG audio file (see core/mpeg_walk.h).
#include <cstdio>
#include <memory>
#include <string>

#include "core/mpeg_walk.h"

namespace quavern {

// A walk of the file at `path`; null when it is not named like MPEG audio or cannot be read.
std::shared_ptr<MpegWalk> start_mpeg_walk(const std::string& path);

// Where the audio of a file of `size` bytes ends: before a trailing ID3v1 tag and an APEv2
// tag before it, read from `in` (left at an unspecified position).
long long audio_end(std::FILE* in, long long size);

} // namespace quavern
