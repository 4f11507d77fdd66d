// MP3 bytes from anywhere: the frame reader (twice in a row, as a stream reader would) and
// the ID3 tag reader over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "media/mpg_reader.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) return 0;
    MpgInfo info;
    info.file_size = std::int64_t(size);
    if (read_first_frame(info, in) != 2) read_mpg_frame(info, in);
    std::rewind(in);
    std::string artist, title;
    read_id3_tags("", in, artist, title, 1000);
    if (artist.size() > 999 || title.size() > 999) __builtin_trap();
    std::fclose(in);
    return 0;
}
