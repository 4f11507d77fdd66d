/*
 * Builds MP3 test inputs two ways. Real files come from running sox (a 440 Hz sine) and lame
 * through posix_spawnp. Hand-made bytes come from a FrameShape: frame headers, zero-filled frames
 * of the computed length, Xing frames, and ID3v1/ID3v2 tags, using big-endian and synchsafe
 * integer helpers.
 */
#include "support/mp3_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quavern::test {

// Returns the child's exit status. It returns -1 when spawning or waiting fails, or when the child
// did not exit normally. The program name is looked up in PATH.
int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keep the encoders' chatter out of the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string make_mp3(const std::string& dir, const std::string& name, double seconds,
                     const Mp3Options& o) {
    std::string out = dir + "/" + name;
    std::string wav = out + ".tone.wav";
    char len[32];
    // The duration is passed to sox with three decimals.
    std::snprintf(len, sizeof len, "%.3f", seconds);
    std::vector<std::string> tone{"sox", "-n",
                                  "-r",  std::to_string(o.sample_rate),
                                  "-c",  o.mono ? "1" : "2",
                                  "-b",  "16",
                                  wav,   "synth",
                                  len,   "sine",
                                  "440"};
    // The volume effect is added only for a non-unit amplitude.
    if (o.amplitude != 1.0) tone.insert(tone.end(), {"vol", std::to_string(o.amplitude)});
    if (run_program(tone) != 0) throw std::runtime_error("sox failed for " + out);
    std::vector<std::string> argv{"lame", "--quiet"};
    if (o.vbr) {
        // In VBR mode the bitrate field is passed as lame's -V value.
        argv.insert(argv.end(), {"-V", std::to_string(o.bitrate)});
    } else {
        argv.insert(argv.end(), {"--cbr", "-b", std::to_string(o.bitrate)});
    }
    if (o.mono) argv.insert(argv.end(), {"-m", "m"});
    // -t suppresses lame's info frame when no info tag is wanted.
    if (!o.info_tag) argv.push_back("-t");
    if (!o.title.empty()) argv.insert(argv.end(), {"--tt", o.title});
    if (!o.artist.empty()) argv.insert(argv.end(), {"--ta", o.artist});
    if (o.id3v1_only) argv.push_back("--id3v1-only");
    if (o.id3v2_only) argv.push_back("--id3v2-only");
    argv.insert(argv.end(), {wav, out});
    int rc = run_program(argv);
    // The temporary WAV is removed before the lame result is checked, so it is gone even when an
    // exception follows.
    std::filesystem::remove(wav);
    if (rc != 0) throw std::runtime_error("lame failed for " + out);
    return out;
}

namespace {

const int mpeg1_rates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
const int lsf_rates[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

int rate_index(const FrameShape& s) {
    // The table is chosen by version (1, or anything else) and its row by layer-1. The search
    // starts at index 1, so a bitrate of 0 or one not listed throws.
    const int* table = s.version == 1 ? mpeg1_rates[s.layer - 1] : lsf_rates[s.layer - 1];
    for (int i = 1; i < 15; ++i)
        if (table[i] == s.bitrate) return i;
    throw std::invalid_argument("no such bit rate");
}

int freq_index(const FrameShape& s) {
    static const int rates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    // Version 1 uses row 0, version 2 row 1, and any other version row 2.
    int row = s.version == 1 ? 0 : s.version == 2 ? 1 : 2;
    for (int i = 0; i < 3; ++i)
        if (rates[row][i] == s.sample_rate) return i;
    throw std::invalid_argument("no such sample rate");
}

} // namespace

std::string mpeg_header(const FrameShape& s) {
    unsigned char b[4];
    int version_bits = s.version == 1 ? 3 : s.version == 2 ? 2 : 0;
    int layer_bits = 4 - s.layer;
    b[0] = 0xFF;
    // The second header byte combines 0xE0, the version bits at 3, the layer bits at 1, and a low
    // bit set when there is no CRC. For example, version 1, layer 3, no CRC gives
    // 0xE0|0x18|0x02|0x01 = 0xFB.
    b[1] = static_cast<unsigned char>(0xE0 | version_bits << 3 | layer_bits << 1 | (s.crc ? 0 : 1));
    b[2] =
        static_cast<unsigned char>(rate_index(s) << 4 | freq_index(s) << 2 | (s.padding ? 2 : 0));
    // 'S', 'J' and 'D' map to 0, 1 and 2, and every other mode to 3.
    int mode_bits = s.mode == 'S' ? 0 : s.mode == 'J' ? 1 : s.mode == 'D' ? 2 : 3;
    b[3] = static_cast<unsigned char>(mode_bits << 6);
    return std::string(reinterpret_cast<char*>(b), 4);
}

int mpeg_frame_size(const FrameShape& s) {
    // Layer 1 counts 4-byte slots. At 32 kbps and 48000 Hz, 12000*32/48000 = 8 slots, or 32 bytes.
    if (s.layer == 1) // whole 4-byte slots
        return (12 * 1000 * s.bitrate / s.sample_rate + (s.padding ? 1 : 0)) * 4;
    // Other layers use 144, or 72 for layer 3 outside version 1. Integer division truncates, so
    // 128 kbps at 44100 Hz gives 144000*128/44100 = 417 bytes, plus 1 with padding.
    int coefficient = s.layer == 3 && s.version != 1 ? 72 : 144;
    return coefficient * 1000 * s.bitrate / s.sample_rate + (s.padding ? 1 : 0);
}

std::string mpeg_frame(const FrameShape& s) {
    std::string f = mpeg_header(s);
    f.resize(mpeg_frame_size(s), '\0');
    return f;
}

std::string mpeg_frames(const FrameShape& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += mpeg_frame(s);
    return out;
}

// Most significant byte first: 0x01020304 becomes bytes 01 02 03 04.
std::string be32(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return out;
}

// Seven bits per byte with the top bit clear, so only the low 28 bits fit. For example, 200
// becomes 00 00 01 48.
std::string synchsafe(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (21 - 7 * i)) & 0x7F);
    return out;
}

std::string xing_frame(const FrameShape& s, std::uint32_t flags, std::uint32_t frames,
                       std::uint32_t bytes, std::uint32_t scale) {
    std::string f = mpeg_frame(s);
    // The tag goes after the header, the optional 2-byte CRC and the side information. For
    // example, version 1 in a non-'M' mode without CRC gives 4+32 = 36.
    std::size_t side = s.version == 1 ? (s.mode == 'M' ? 17 : 32) : (s.mode == 'M' ? 9 : 17);
    std::string x = "Xing" + be32(flags);
    // Flag bits 1, 2, 4 and 8 each add their field in this order. The 100-byte table is just the
    // bytes 0 to 99.
    if (flags & 1) x += be32(frames);
    if (flags & 2) x += be32(bytes);
    if (flags & 4)
        for (int i = 0; i < 100; ++i)
            x += char(i);
    if (flags & 8) x += be32(scale);
    std::size_t at = 4 + (s.crc ? 2 : 0) + side;
    // The frame is grown with zeros when the tag would run past its end.
    if (at + x.size() > f.size()) f.resize(at + x.size(), '\0');
    f.replace(at, x.size(), x);
    return f;
}

std::string id3v1_tag(const std::string& title, const std::string& artist, const std::string& album,
                      char pad) {
    auto field = [pad](std::string t) {
        // Each field is padded with `pad` or cut to exactly 30 bytes. After "TAG" and three fields
        // (93 bytes), the last 35 bytes are zero.
        t.resize(30, pad);
        return t;
    };
    std::string tag = "TAG" + field(title) + field(artist) + field(album);
    tag.resize(128, '\0');
    return tag;
}

std::string id3v2_tag(const std::vector<std::pair<std::string, std::string>>& frames, int major,
                      int padding) {
    std::string body;
    for (auto& [id, text] : frames) {
        std::string data = std::string(1, '\0') + text;
        // Each frame has a 4-character id, the data length written with be32, two zero flag bytes,
        // and data that starts with one zero byte before the text.
        body += id.substr(0, 4) + be32(std::uint32_t(data.size())) + std::string(2, '\0') + data;
    }
    body += std::string(std::size_t(padding), '\0');
    // The header is "ID3", the major version, two zero bytes, and the body size (frames plus
    // padding) in synchsafe form.
    return std::string("ID3") + char(major) + '\0' + '\0' + synchsafe(std::uint32_t(body.size())) +
           body;
}

} // namespace quavern::test
