// A downloaded file's frame walk over arbitrary bytes: never a crash, over within as many
// steps as the file has bytes, and the same answer as the reader's own stream gives when it
// follows the chain frame after frame (read_mpg_frame): where the chain breaks, and the play
// length of the frames before it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "media/mpeg_verify.h"
#include "media/mpg_reader.h"
#include "media/mpg_tables.h"

using namespace quavern;

namespace {

struct Answer {
    long long break_at = -1, length_ms = 0;
};

// The chain as the reader's stream follows it: the first frame after a leading tag and any
// junk, then each where the last ended, none running into the trailing tags.
Answer reader_chain(std::FILE* in, long long size) {
    Answer a;
    const long long end = audio_end(in, size);
    std::rewind(in);
    MpgInfo m;
    m.file_size = size;
    skip_leading_tag(m, in);
    long long at = -1, samples = 0;
    for (;;) {
        const int r = read_mpg_frame(m, in);
        const bool first = at < 0;
        if (r == 2 || (!first && m.frame_offset != at) || m.frame_offset + m.frame_size > end) {
            a.break_at = first ? (r == 2 ? 0 : m.frame_offset) : at;
            return a;
        }
        at = m.frame_offset + m.frame_size;
        samples += mpg::coefficient(m.version, m.layer) * 8LL;
        a.length_ms = samples * 1000 / m.frequency;
        if (at >= end) return a;
    }
}

// The walk reads a file by name: one of our own, gone when the run ends.
struct TempFile {
    TempFile() {
        char name[] = "/tmp/fuzz_mpeg_walk.XXXXXX";
        if (mkdtemp(name)) dir = name, path = dir + "/f.mp3";
    }
    ~TempFile() {
        if (dir.empty()) return;
        ::unlink(path.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir, path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TempFile file;
    const std::string& path = file.path;
    if (path.empty()) return 0;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return 0;

    auto walk = start_mpeg_walk(path);
    if (!walk) __builtin_trap();
    std::size_t steps = 0;
    while (!walk->step(1))
        if (++steps > size + 1) __builtin_trap();

    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size ? size : 1, "rb");
    if (!in) return 0;
    const Answer reader = size ? reader_chain(in, (long long)size) : Answer{0, 0};
    std::fclose(in);
    if (walk->break_at != reader.break_at || walk->length_ms != reader.length_ms) __builtin_trap();
    return 0;
}
