// The frame-chain walk of a finished download: where a chain breaks, what trailing tags it
// steps over, the play length it finds, and that each step stays within its frame budget.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// Bytes this thread has read from files so far (the kernel's own count), -1 when unknown.
long long bytes_read() {
    char text[1024];
    int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, "rchar: ");
    return at ? std::atoll(at + 7) : -1;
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
        {"layer I at 44.1 kHz (32-byte frames)", mpeg_frames(FrameShape{1, 1, 32, 44100}, 50), -1},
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

// However a file is damaged, one step of the pump's size reads a bounded piece of it: a
// zero-filled tail or a file of no frames at all is not searched to its end in one step.
TEST(MpegVerify, EveryStepReadsABoundedPieceOfTheFile) {
    const std::string frames = mpeg_frames(FrameShape{}, 100);
    const std::string junk(16 << 20, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        long long break_at;
    } cases[] = {
        {"zero-filled tail", frames + junk, (long long)frames.size()},
        {"zeros, then frames", junk + frames, -1},
        {"text", std::string(16 << 20, 'a'), 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.str() + "/f.mp3";
        write_bytes(path, c.bytes);
        auto m = start_mpeg_walk(path);
        ASSERT_TRUE(m) << c.name;
        long long most = 0;
        int steps = 0;
        for (bool over = false; !over && steps < 1000; ++steps) {
            const long long before = bytes_read();
            over = m->step(1000); // the pump's step
            const long long after = bytes_read();
            ASSERT_GE(before, 0) << "no /proc/thread-self/io";
            most = std::max(most, after - before);
        }
        EXPECT_EQ(m->break_at, c.break_at) << c.name;
        EXPECT_LE(most, 1 << 20) << c.name << ": bytes read in one step";
    }
}
