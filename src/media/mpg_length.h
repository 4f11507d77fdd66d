#pragma once
// The play length of a stream without a Xing header, from frames sampled through the file.
#include <cstdio>

namespace quavern {

struct MpgInfo;

// For a record whose first frame was just read from in: when frames sampled through the file
// do not all share that frame's bit rate, length_ms becomes the length their sizes give for
// the whole file; otherwise nothing changes. A bounded number of small reads; the stream is
// left right after the first frame.
void sample_varying_length(MpgInfo& m, std::FILE* in);

} // namespace quavern
