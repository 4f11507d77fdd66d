// The frame-chain walk of a finished download: where a chain breaks, what trailing tags it
// steps over, the play length it finds, and that each step stays within its frame budget.
#include <gtest/gtest.h>

#include "media/mpeg_verify.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct Walked {
    long long break_at = -2, length_ms = -1;
    int steps = 0;
    bool walked = false;
};

Walked walk(const std::string& bytes, const std::string& name = "f.mp3") {
    TempDir dir;
    std::string path = dir.str() + "/" + name;
    write_bytes(path, bytes);
    Walked w;
    auto m = start_mpeg_walk(path);
    if (!m) return w;
    w.walked = true;
    while (!m->step(1) && w.steps < 100000)
        ++w.steps;
    w.break_at = m->break_at;
    w.length_ms = m->length_ms;
    return w;
}

} // namespace

TEST(MpegVerify, FindsWhereTheFrameChainBreaks) {
    FrameShape cbr; // 128 kbit/s, 44.1 kHz: 417 bytes, 1,152 samples a frame
    const std::string frames = mpeg_frames(cbr, 100);
    const long long n = (long long)frames.size();
    const std::string lead = id3v2_tag({{"TIT2", "Song"}}, 3, 50);
    const std::string tail = id3v1_tag("Song", "Band");
    const std::string ape = std::string("APETAGEX") + std::string(4, '\0') +
                            std::string("\x20\0\0\0", 4) + std::string(16, '\0'); // 32 bytes
    struct Case {
        const char* name;
        std::string bytes;
        long long break_at;
    } cases[] = {
        {"whole", frames, -1},
        {"tags at both ends", lead + frames + tail, -1},
        {"APE and ID3v1 at the end", frames + ape + tail, -1},
        {"last frame cut", frames.substr(0, std::size_t(n - 100)), n - 417},
        {"cut, then an ID3v1 tag", frames.substr(0, std::size_t(n - 100)) + tail, n - 417},
        {"zeros in the middle",
         frames.substr(0, 417 * 40) + std::string(417 * 20, '\0') + frames.substr(417 * 60),
         417 * 40},
        {"zero-filled tail", frames.substr(0, 417 * 70) + std::string(417 * 30, '\0'), 417 * 70},
        {"zero-filled file", std::string(std::size_t(n), '\0'), 0},
        {"empty file", "", 0},
        {"text", std::string(5000, 'a'), 0},
        // Junk before the first frame is stepped over, as the reader does; the chain is whole.
        {"junk between the leading tag and the first frame", lead + "junk!" + frames, -1},
    };
    for (const Case& c : cases) {
        Walked w = walk(c.bytes);
        ASSERT_TRUE(w.walked) << c.name;
        EXPECT_EQ(w.break_at, c.break_at) << c.name;
    }
    EXPECT_EQ(walk(frames).length_ms, 100 * 1152 * 1000 / 44100);
    EXPECT_GE(walk(frames).steps, 99); // one frame a step: never the whole file at once
}

TEST(MpegVerify, OnlyFilesNamedLikeMpegAudioAreWalked) {
    const std::string frames = mpeg_frames(FrameShape{}, 10);
    EXPECT_FALSE(walk(frames, "f.ogg").walked);
    EXPECT_FALSE(walk(frames, "f").walked);
    EXPECT_TRUE(walk(frames, "F.MP3").walked);
    EXPECT_FALSE(start_mpeg_walk("/nonexistent/f.mp3"));
}
