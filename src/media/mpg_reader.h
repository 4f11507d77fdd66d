#pragma once
// What the media side knows of an MP3 without decoding it: the first frame's MPEG facts,
// the play length (file size for CBR, Xing frame count for VBR) and ID3v1/ID3v2.3 titles.
#include <cstdint>
#include <cstdio>
#include <string>

namespace quavern {

struct MpgInfo {
    int changed = 0; // 1 header changed, 2 only the bit rate of a VBR stream
    int mpeg25 = 0;  // 0 no frame yet, 1 MPEG-1/2, 2 MPEG-2.5
    int version = 0; // 1 or 2 (also for MPEG-2.5)
    int layer = 0;
    int protection = 0; // 1 = no CRC
    int bitrate = 0;    // kbit/s of the current frame
    int frequency = 0;
    int padding = 0;
    int private_bit = 0;
    char mode = 0; // 'S', 'J', 'D', 'M'
    int mode_ext = 0;
    int copy_bit = 0;
    int home_bit = 0;
    int emphasis = 0;
    int frame_size_base = 0;
    int frame_size = 0;
    int payload_size = 0;
    int crc = 0;
    // Offsets and lengths are 64-bit so files past 256 MiB get right lengths.
    std::int64_t data_start = 0;
    std::int64_t frame_offset = 0;
    std::int64_t file_size = 0; // set by the caller; 0 = unknown, no length computed
    std::int64_t position_ms = 0;
    float position_percent = 0;
    std::int64_t length_ms = 0;
    int payload = 0; // index into frame of the first byte after header and CRC
    int vbr = 0;
    std::uint32_t xing_flags = 0;
    std::uint32_t xing_frames = 0;
    std::uint32_t xing_bytes = 0;
    std::uint32_t xing_scale = 0;
    int vbr_bitrate = 0;
    unsigned char xing_toc[100] = {};
    unsigned char frame[4096] = {};
};

// Reads the next frame of the stream into info. 0: the header began at the current
// position, 1: bytes were skipped to find it, 2: end of file or a frame cut short.
int read_mpg_frame(MpgInfo& info, std::FILE* in);

// The first frame of a file whose stream is at its start: a leading ID3v2 tag (any version)
// that fits the file is stepped over first, so sync-like bytes inside it (UTF-16 marks,
// pictures) are not taken for audio. Same results as read_mpg_frame. Without a Xing header,
// frames sampled through the file correct the length when the bit rate varies.
int read_first_frame(MpgInfo& info, std::FILE* in);

// The bytes of the ID3v2 tag (any version) whose first ten bytes are h, a footer included;
// 0 when h begins none.
std::int64_t id3v2_span(const unsigned char h[10]);
// Steps a stream at a file's start over its leading ID3v2 tag when the tag fits the file
// (info.file_size; 0 = unknown): what read_first_frame does before it reads.
void skip_leading_tag(const MpgInfo& info, std::FILE* in);

// ID3v1 and ID3v2.3 artist and title. With a stream, reads it and rewinds it; without one
// (nullptr) opens path. -1 when the file cannot be opened, else 1 (ID3v1) + 2 (ID3v2.3).
// Texts are bytes in the file's character set, at most limit - 1 of them.
int read_id3_tags(const std::string& path, std::FILE* in, std::string& artist, std::string& title,
                  std::size_t limit = 1000);

// "Stereo", "Joint", "Dual" or "Mono".
const char* mode_word(char mode);

// The bit rate to show for a file: the Xing average for VBR, else the first frame's.
inline int shown_bitrate(const MpgInfo& info) {
    return info.vbr ? info.vbr_bitrate : info.bitrate;
}

} // namespace quavern
