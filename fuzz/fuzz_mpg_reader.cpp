// MP3 bytes from anywhere: the frame reader (twice in a row, as a stream reader would) and
// the ID3 tag reader over the same bytes. A frame found is a real one: lawful header fields,
// all of it inside the bytes given; the play length agrees with the frames (a Xing count
// times the samples a frame holds, or the bytes at the bit rate) and the position lies
// within it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/mpg_reader.h"

using namespace quavern;

namespace {

void check_frame(const MpgInfo& m, std::int64_t size) {
    if (m.version != 1 && m.version != 2) __builtin_trap();
    if (m.layer < 1 || m.layer > 3 || m.bitrate <= 0) __builtin_trap();
    switch (m.frequency) {
    case 44100:
    case 48000:
    case 32000:
    case 22050:
    case 24000:
    case 16000:
    case 11025:
    case 12000:
    case 8000:
        break;
    default:
        __builtin_trap();
    }
    if (m.frame_size < 4 || m.frame_size > int(sizeof m.frame)) __builtin_trap();
    if (m.frame_offset < 0 || m.frame_offset + m.frame_size > size) __builtin_trap();
    if (m.payload != 4 && m.payload != 6) __builtin_trap();
    if (m.data_start < 0 || m.data_start > m.frame_offset || m.length_ms < 0) __builtin_trap();
    // Samples per frame: 384 for layer I, 576 for layer III below MPEG-1, else 1152.
    const std::int64_t samples = m.layer == 1 ? 384 : m.layer == 3 && m.version == 2 ? 576 : 1152;
    if (m.vbr) {
        std::int64_t expected = std::int64_t(m.xing_frames) * samples * 1000 / m.frequency;
        if (std::llabs(m.length_ms - expected) > 1) __builtin_trap();
    } else if (m.data_start == m.frame_offset) { // the first frame sets the length
        std::int64_t audio = size - m.data_start;
        if (std::llabs(m.length_ms - audio * 8 / m.bitrate) > 1) __builtin_trap();
    }
    if (m.position_percent < 0 || m.position_percent > 100 || m.position_ms < 0 ||
        m.position_ms > m.length_ms)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) return 0;
    MpgInfo info;
    info.file_size = std::int64_t(size);
    if (read_first_frame(info, in) != 2) {
        check_frame(info, info.file_size);
        if (read_mpg_frame(info, in) != 2) check_frame(info, info.file_size);
    }
    std::rewind(in);
    std::string artist, title;
    read_id3_tags("", in, artist, title, 1000);
    if (artist.size() > 999 || title.size() > 999) __builtin_trap();
    std::fclose(in);
    return 0;
}
