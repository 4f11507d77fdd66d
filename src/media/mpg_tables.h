#pragma once
// MPEG audio header tables, shared by the frame reader and the length sampler.

namespace quavern::mpg {

// kbit/s by [MPEG-1 or lower sampling frequencies][layer - 1][index].
inline constexpr int bitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Hz by [mpeg25 - 1][version - 1][index]; the reserved version pattern 01 reads as
// MPEG-2.5 with version 1 and takes the MPEG-2 rates.
inline constexpr int frequencies[2][2][3] = {
    {{44100, 48000, 32000}, {22050, 24000, 16000}},
    {{22050, 24000, 16000}, {11025, 12000, 8000}},
};

// Samples per frame divided by 8.
inline int coefficient(int version, int layer) {
    if (layer == 1) return 48;
    if (layer == 3 && version == 2) return 72;
    return 144;
}

// Bytes of a frame without its padding slot. Layer I counts in 4-byte slots, so its length is
// rounded to whole slots: 48 * rate / frequency would give lengths no encoder writes (34 bytes
// at 32 kbit/s and 44.1 kHz, where frames are 32 or, padded, 36).
inline int frame_base(int version, int layer, int bitrate, int frequency) {
    if (layer == 1) return 12 * 1000 * bitrate / frequency * 4;
    return coefficient(version, layer) * 1000 * bitrate / frequency;
}

} // namespace quavern::mpg
