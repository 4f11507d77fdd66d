#pragma once
// Test MP3s: real files encoded by lame from sox tones, and hand-built byte images
// (headers, Xing frames, ID3 tags) for the cases an encoder never writes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture.h"

namespace quavern::test {

struct Mp3Options {
    int bitrate = 128;       // kbit/s (CBR), or the -V quality when vbr is set
    int sample_rate = 44100; // 44100/48000/32000 MPEG-1, 22050/24000/16000 MPEG-2,
                             // 11025/12000/8000 MPEG-2.5
    bool mono = false;
    bool vbr = false;          // lame -V: the first frame carries a "Xing" header
    bool info_tag = true;      // false: lame -t, no Xing/Info frame at all
    std::string title, artist; // written as ID3 tags when non-empty
    bool id3v1_only = false, id3v2_only = false;
    double amplitude = 1.0; // of the 440 Hz tone, as a fraction of full scale
};

// Encodes a sine tone of the given length into dir/name with lame; returns the full path.
// Throws std::runtime_error when sox or lame fail.
std::string make_mp3(const std::string& dir, const std::string& name, double seconds,
                     const Mp3Options& options = {});

// Runs a program (no shell) and waits; returns its exit status, -1 when it could not run.
int run_program(const std::vector<std::string>& argv);

// ---- byte images ----
// version: 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5). mode: 'S', 'J', 'D' or 'M'.
struct FrameShape {
    int version = 1;
    int layer = 3;
    int bitrate = 128;
    int sample_rate = 44100;
    char mode = 'J';
    bool padding = false;
    bool crc = false;
};
std::string mpeg_header(const FrameShape& shape); // the 4 header bytes
int mpeg_frame_size(const FrameShape& shape);     // bytes, padding included
std::string mpeg_frame(const FrameShape& shape);  // header + zero-filled body
// A first frame holding a Xing header; fields are written when their flag bit is set
// (1 frames, 2 bytes, 4 table of contents, 8 scale).
std::string xing_frame(const FrameShape& shape, std::uint32_t flags, std::uint32_t frames,
                       std::uint32_t bytes = 0, std::uint32_t scale = 0);
// n frames in a row.
std::string mpeg_frames(const FrameShape& shape, int n);
// 128-byte ID3v1 tag; fields are padded with pad to 30 bytes.
std::string id3v1_tag(const std::string& title, const std::string& artist,
                      const std::string& album = "", char pad = ' ');
// ID3v2 tag of the given major version holding text frames (id, text) with encoding byte 0,
// followed by padding zero bytes; the size field covers frames and padding.
std::string id3v2_tag(const std::vector<std::pair<std::string, std::string>>& frames, int major = 3,
                      int padding = 0);
std::string synchsafe(std::uint32_t value); // 4 bytes, 7 bits each
std::string be32(std::uint32_t value);

} // namespace quavern::test
