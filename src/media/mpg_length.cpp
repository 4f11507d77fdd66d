#include "media/mpg_length.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "media/mpg_reader.h"
#include "media/mpg_tables.h"

namespace quavern {

namespace {

constexpr int chunk_bytes = 4096;    // one read at each position: several frames of any rate
constexpr int probe_positions = 3;   // enough to tell a constant rate from a varying one
constexpr int sample_positions = 64; // at most 256 KiB read for a varying one

struct Tally {
    std::int64_t frames = 0, bytes = 0;
    bool varies = false;
};

// Bytes of the frame whose header is at h when it belongs to the stream of the header ref
// (same version, layer and sample rate), with its bit rate; 0 when it does not.
int frame_at(const unsigned char* h, const unsigned char* ref, int& bitrate) {
    if (h[0] != 0xFF || (h[1] & 0xFE) != (ref[1] & 0xFE) || ((h[2] ^ ref[2]) & 0x0C) != 0) return 0;
    int index = h[2] >> 4;
    if (index == 0 || index == 15) return 0;
    int mpeg25 = (h[1] >> 4) == 0xE ? 2 : 1;
    int version = (h[1] & 0x08) ? 1 : 2;
    int layer = 4 - ((h[1] >> 1) & 3);
    int frequency = mpg::frequencies[mpeg25 - 1][version - 1][(h[2] >> 2) & 3];
    int padding = (h[2] >> 1) & 1;
    bitrate = mpg::bitrates[version - 1][layer - 1][index];
    return mpg::frame_base(version, layer, bitrate, frequency) + padding * (layer == 1 ? 4 : 1);
}

// Counts the whole frames of one read, from the first header that the next one confirms (a
// stray 0xFF in the audio data seldom passes both).
void tally_chunk(const unsigned char* buf, int len, const MpgInfo& m, Tally& t) {
    int bitrate = 0, next_rate = 0;
    for (int j = 0; j + 4 <= len; ++j) {
        int size = frame_at(buf + j, m.frame, bitrate);
        if (size == 0 || j + size + 4 > len || frame_at(buf + j + size, m.frame, next_rate) == 0)
            continue;
        while (size > 0 && j + size <= len) {
            t.frames += 1;
            t.bytes += size;
            t.varies |= bitrate != m.bitrate;
            j += size;
            size = j + 4 <= len ? frame_at(buf + j, m.frame, bitrate) : 0;
        }
        return;
    }
}

// Reads at `positions` evenly spread places of [from, to); `inner` leaves out both ends.
void tally_positions(std::FILE* in, const MpgInfo& m, std::int64_t from, std::int64_t to,
                     int positions, bool inner, Tally& t) {
    unsigned char buf[chunk_bytes];
    std::int64_t span = to - from;
    for (int i = 0; i < positions; ++i) {
        std::int64_t at =
            inner ? from + span * (i + 1) / (positions + 1) : from + span * i / positions;
        std::size_t want = std::size_t(std::min<std::int64_t>(chunk_bytes, to - at));
        if (fseeko(in, off_t(at), SEEK_SET) != 0) return;
        std::size_t got = std::fread(buf, 1, want, in);
        tally_chunk(buf, int(got), m, t);
    }
}

// The end of the audio: before an ID3v1 tag, which is no frame.
std::int64_t audio_end(const MpgInfo& m, std::FILE* in) {
    char tag[3];
    if (m.file_size - m.data_start >= 128 && fseeko(in, off_t(m.file_size - 128), SEEK_SET) == 0 &&
        std::fread(tag, 1, 3, in) == 3 && std::memcmp(tag, "TAG", 3) == 0)
        return m.file_size - 128;
    return m.file_size;
}

} // namespace

void sample_varying_length(MpgInfo& m, std::FILE* in) {
    const std::int64_t after_first = m.frame_offset + m.frame_size;
    if (m.file_size - after_first >= chunk_bytes) {
        // The probe stays clear of the file's ends, so a tag at the end does not matter yet.
        Tally probe;
        tally_positions(in, m, after_first, m.file_size, probe_positions, true, probe);
        if (probe.varies) {
            // Every read covers the same number of bytes, so frames per byte over all of them
            // is that of the whole file.
            std::int64_t end = audio_end(m, in);
            std::int64_t span = end - m.data_start;
            int positions = int(std::clamp<std::int64_t>(span / chunk_bytes, 1, sample_positions));
            Tally t;
            tally_positions(in, m, m.data_start, end, positions, false, t);
            if (t.bytes > 0) {
                double frames = double(span) * double(t.frames) / double(t.bytes);
                m.length_ms = std::int64_t(frames * mpg::coefficient(m.version, m.layer) * 8 *
                                           1000.0 / m.frequency);
            }
        }
    }
    fseeko(in, off_t(after_first), SEEK_SET);
}

} // namespace quavern
