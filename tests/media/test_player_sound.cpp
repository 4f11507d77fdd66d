// Sound events through real ALSA: the default device is a file sink whose bytes are read back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/sound.h"
#include "player_fixture.h"
#include "support/fixture.h"

namespace quavern::test {
namespace {

// A WAV of the given format with `extra` chunks ahead of "data"; samples count up from 1.
std::string make_wav(const std::string& path, int rate, int channels, int bits, int frames,
                     const std::vector<std::string>& extra = {}) {
    // 8-bit samples cycle through 20..219. 16-bit samples are i in little-endian order, with the
    // high byte masked to 0x7f so each value stays below 32768.
    std::string data;
    for (int i = 0; i < frames * channels; ++i) {
        if (bits == 8)
            data += char(i % 200 + 20);
        else
            data += std::string{char(i & 0xff), char((i >> 8) & 0x7f)};
    }
    // Copy the value's bytes in host order, which gives the little-endian layout RIFF uses on
    // little-endian hosts.
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
    // A 16-byte fmt chunk: format 1, channels, rate, byte rate, block align and bits. For 44100
    // Hz, 2 channels and 16 bits, the byte rate is 176400 and the block align is 4.
    std::string body = "WAVEfmt " + u32(16) + u16(1) + u16(std::uint16_t(channels)) +
                       u32(std::uint32_t(rate)) + u32(std::uint32_t(rate * channels * bits / 8)) +
                       u16(std::uint16_t(channels * bits / 8)) + u16(std::uint16_t(bits));
    for (const std::string& chunk : extra)
        body += chunk;
    body += "data" + u32(std::uint32_t(data.size())) + data;
    // The RIFF size counts everything after it, the "WAVE" tag included.
    std::ofstream(path, std::ios::binary) << "RIFF" << u32(std::uint32_t(body.size())) << body;
    // Returns only the sample bytes, which the tests expect to find at the start of the device
    // output.
    return data;
}

struct SoundTest : AppFixture, ::testing::Test {
    // Removing the output first means that a test which plays nothing leaves no file behind.
    SoundTest() { std::filesystem::remove(out()); }
    std::string out() { return alsa_output(); }
    std::string wav(const char* name) { return home.str() + "/" + name; }
};

TEST_F(SoundTest, PlaysTheDataChunkAsItIsInTheFilesFormat) {
    struct Case {
        int rate, channels, bits;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {44100, 2, 16, {}},
        {11025, 1, 8, {}},
        // A chunk of another kind (odd-sized, so padded) between "fmt " and "data".
        {22050, 1, 16, {std::string("LIST") + '\x03' + std::string(3, '\0') + "abc" + '\0'}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(out());
        std::string data = make_wav(wav("s.wav"), c.rate, c.channels, c.bits, 3000, c.extra);
        ASSERT_EQ(play_wav_file(wav("s.wav")), 0) << c.rate;
        std::string played = read_bytes(out());
        // The sink may hold more than the data chunk, so only the leading data.size() bytes are
        // compared.
        ASSERT_GE(played.size(), data.size()) << c.rate;
        EXPECT_EQ(played.substr(0, data.size()), data) << c.rate;
    }
}

TEST_F(SoundTest, FilesThatAreNotWavePlayNothing) {
    std::ofstream(wav("text.wav")) << "RIFF0000AVI LIST and so on";
    std::ofstream(wav("short.wav")) << "RIF";
    std::string no_fmt = std::string("RIFF") + std::string(4, '\0') + "WAVE";
    std::ofstream(wav("nofmt.wav"), std::ios::binary) << no_fmt;
    // A RIFF file of another form, a file too short for a header and a WAVE file without a fmt
    // chunk each give -3. A missing file gives -2, and none of them creates the output.
    EXPECT_EQ(play_wav_file(wav("text.wav")), -3);
    EXPECT_EQ(play_wav_file(wav("short.wav")), -3);
    EXPECT_EQ(play_wav_file(wav("nofmt.wav")), -3);
    EXPECT_EQ(play_wav_file(wav("missing.wav")), -2);
    EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(SoundTest, EventsPlayTheirSettingOnAThreadOfTheirOwn) {
    std::string data = make_wav(wav("four.wav"), 8000, 1, 8, 800);
    // sounds[3] is the path for event 4, so events count from 1. Event 1's path is left empty.
    set_field(app.settings.sounds[3], wav("four.wav"));
    play_sound_event(app, 1); // empty path: nothing
    play_sound_event(app, 4);
    // The event plays on its own thread, so the test polls for up to 10 s until all 800 bytes of
    // the 8-bit mono tone have arrived.
    for (int i = 0; i < 1000 && read_bytes(out()).size() < data.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_bytes(out()).substr(0, data.size()), data);
}

} // namespace
} // namespace quavern::test
