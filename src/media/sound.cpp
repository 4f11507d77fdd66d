/*
 * Plays WAV files for event sounds. read_wav_header walks RIFF chunks with find_riff_chunk and
 * leaves the stream at the samples; play_wav_file then copies whole frames in blocks to an ALSA
 * device and drains it before returning. play_sound_event picks the configured file and plays it
 * on a detached thread, so the caller never waits.
 */
#include "media/sound.h"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/app.h"
#include "media/alsa_output.h"
#include "media/player_priority.h"

namespace quavern {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint32_t le32(const unsigned char* p) {
    return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
unsigned le16(const unsigned char* p) {
    return p[0] | unsigned(p[1]) << 8;
}

// In frames: 16384 bytes of 16-bit stereo.
constexpr std::size_t block_frames = 4096;

} // namespace

// 0 means either no such chunk or a chunk of size 0.
std::uint32_t find_riff_chunk(std::FILE* stream, const char id[4]) {
    unsigned char header[8];
    while (std::fread(header, 1, 8, stream) == 8) {
        std::uint32_t size = le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) return size;
        // Chunks are padded to an even length.
        if (std::fseek(stream, long(size) + long(size & 1), SEEK_CUR) != 0) return 0;
    }
    return 0;
}

int read_wav_header(std::FILE* stream, WavFormat& format) {
    format = {};
    unsigned char riff[12];
    // A file too short for the header is not refused here: it has no "fmt " chunk either.
    if (std::fread(riff, 1, 12, stream) == 12 &&
        (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0))
        return -3;
    std::uint32_t fmt_size = find_riff_chunk(stream, "fmt ");
    unsigned char fmt[16];
    if (fmt_size < 16 || std::fread(fmt, 1, 16, stream) != 16) return -3;
    // Skips the rest of a longer fmt chunk: size 18 skips 2.
    if (std::fseek(stream, long(fmt_size - 16) + long(fmt_size & 1), SEEK_CUR) != 0) return -3;
    format.channels = le16(fmt + 2);
    format.rate = le32(fmt + 4);
    format.bits = le16(fmt + 14);
    format.data_bytes = find_riff_chunk(stream, "data");
    return 0;
}

int play_wav_file(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return -2;
    WavFormat wav;
    if (int bad = read_wav_header(file.get(), wav)) return bad;
    std::uint32_t remaining = wav.data_bytes;
    if (remaining == 0) return 0; // nothing to play
    unsigned channels = wav.channels, bits = wav.bits;
    std::uint32_t rate = wav.rate;

    AlsaOutput out;
    // Only 8-bit data plays as unsigned; every other width is sent as 16-bit little-endian.
    PcmFormat format = bits == 8 ? PcmFormat::u8 : PcmFormat::s16_le;
    int opened = out.open(format, rate, channels);
    if (opened == -1) return -1;
    if (opened < 0) return -5;
    std::size_t frame = out.frame_bytes();
    std::vector<unsigned char> buffer(block_frames * frame);
    int result = 0;
    // Only whole frames are sent: a data size of 10 with 4-byte frames plays 8 bytes, and a short
    // read loses its partial frame.
    while (remaining >= frame) {
        std::size_t want = std::min<std::size_t>(buffer.size(), remaining);
        want -= want % frame;
        std::size_t got = std::fread(buffer.data(), 1, want, file.get());
        got -= got % frame;
        if (got == 0) break;
        if (out.write(buffer.data(), got / frame) < 0) {
            result = -8;
            break;
        }
        remaining -= std::uint32_t(got);
    }
    out.drain();
    return result;
}

void play_sound_event(App& app, int number) {
    // A number outside 1 to 5 plays sound 1.
    int index = number >= 1 && number <= 5 ? number - 1 : 0;
    const char* field = app.settings.sounds[index];
    // The thread gets its own copy: the preferences may change the setting meanwhile.
    std::string path(field, strnlen(field, sizeof app.settings.sounds[index]));
    if (path.empty()) return;
    std::thread([path] {
        // The sound thread runs one step below thread_priority().
        PriorityRaise raise(thread_priority() - 1);
        play_wav_file(path);
    }).detach();
}

} // namespace quavern
