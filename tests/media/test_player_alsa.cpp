// The real plug-in through real ALSA: the default device is a file sink, so the decoded PCM
// that reached the device can be read back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/player.h"
#include "player_fixture.h"
#include "support/fixture.h"

namespace quavern::test {
namespace {

// Bytes the device receives per second: 44100 frames of 4 bytes each. A read-back sample count
// times 2 gives bytes, so 441000 samples are 882000 bytes, or 5 s.
constexpr int bytes_per_second = 44100 * 4;

// The songs, in the program's ALSA HOME.
struct AlsaSink {
    // The three tones last 1.0, 1.5 and 2.0 s. The && stops at the first tone that cannot be made
    // and leaves made false, which SetUp turns into a failed assertion.
    AlsaSink() : dir(alsa_home()) {
        made = make_tone_mp3(a(), 1.0) && make_tone_mp3(b(), 1.5) && make_tone_mp3(c(), 2.0);
    }
    std::string out() const { return alsa_output(); }
    std::string a() const { return dir.str() + "/a.mp3"; }
    std::string b() const { return dir.str() + "/b.mp3"; }
    std::string c() const { return dir.str() + "/c.mp3"; }
    // Truncates the device's output file so that a test reads back only the PCM it played itself.
    void clear() const { std::ofstream(out(), std::ios::trunc); }
    // A reference, so the TempDir that alsa_home returns has to live as long as this static sink
    // does.
    const TempDir& dir;
    bool made = false;
};

// Built on the first call only, so the tones are encoded once and shared by every test here.
const AlsaSink& sink() {
    static AlsaSink s;
    return s;
}

void pause_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct AlsaPlayerTest : ::testing::Test {
    void SetUp() override {
        // The fixture check comes before the clear, so a test without its songs stops before
        // touching the output.
        ASSERT_TRUE(sink().made) << "lame could not make the fixtures";
        sink().clear();
    }
};

TEST_F(AlsaPlayerTest, PlaysTheListIntoTheDeviceAndMovesOnAtTheEnd) {
    AppFixture f;
    ASSERT_EQ(load_media_plugin_from(f.app, plugin_path()), 0);
    // Tracks are numbered from 1, and current 0 means none. The two songs add up to 2.5 s of PCM.
    add_entry(f.app, sink().a(), 1000);
    add_entry(f.app, sink().b(), 1500);
    play_track(f.app, 1);
    bool saw_second = false;
    // Each round advances the clock by 0.1 s and sleeps 5 ms. The loop stops once track 2 has been
    // current and current has dropped back to 0, that is, once the list ran out.
    for (int i = 0; i < 4000; ++i) { // 20 s at most
        f.clock.advance(0.1);
        player_step(f.app, true);
        saw_second |= f.app.playlist.current == 2;
        if (saw_second && f.app.playlist.current == 0) break;
        pause_briefly();
    }
    EXPECT_TRUE(saw_second);
    EXPECT_EQ(f.app.playlist.current, 0);
    EXPECT_EQ(f.app.player.status, player_status::stopped);
    EXPECT_EQ(f.view.texts["lb_player_pnum"], "");

    auto samples = read_samples(sink().out());
    // The 1.0 s and 1.5 s tones should give 2.5 s of PCM, with 0.2 s of slack.
    double seconds = double(samples.size() * 2) / bytes_per_second;
    EXPECT_NEAR(seconds, 2.5, 0.2);
    // A peak between 10000 and 13000 shows that the tones reached the device at an unscaled level.
    EXPECT_GT(peak(samples), 10000);
    EXPECT_LT(peak(samples), 13000);
}

// Drives the plug-in through its own interface, where a command can come before play.
struct DirectPlay {
    // Copies only the fields whose bit is set in mask, so a status that reports the position alone
    // leaves state and duration as they were.
    static void status(MvControl* c, int32_t mask, const MvStatus* s) {
        auto* self = static_cast<DirectPlay*>(c->user);
        if (mask & mv_mask_state) self->state = s->state;
        if (mask & mv_mask_duration) self->duration = s->duration;
        if (mask & mv_mask_position) self->elapsed = s->elapsed;
    }
    // The callback and user pointer are set in control before LoadDll receives it. The destructor
    // relies on loaded.
    DirectPlay() {
        control.on_status = status;
        control.user = this;
        loaded = LoadDll(plugin_path(), control) == 0;
    }
    // Releases only after a successful load. std::free does nothing when path is null.
    ~DirectPlay() {
        if (loaded) control.functions->release(&control);
        std::free(control.path);
    }
    // The command is zeroed, so any field not set here is 0. urls is a null-ended list holding at
    // most the one url, and the plug-in's return value is passed back.
    int send(int code, MvParams* params = nullptr, const char* url = nullptr) {
        const char* urls[2] = {url, nullptr};
        MvCommand c{};
        c.code = code;
        c.control = &control;
        c.urls = urls;
        c.params = params;
        return control.functions->command(&c);
    }
    // Polls at most 4000 times, 5 ms apart. The result comes from a final reading of state, so a
    // state reached on the last round still counts.
    bool wait_for(int wanted) {
        for (int i = 0; i < 4000 && state != wanted; ++i)
            pause_briefly();
        return state == wanted;
    }
    MvControl control{};
    bool loaded = false;
    // -1 until the first status sets it, so wait_for cannot mistake the start for a real state.
    std::atomic<int> state{-1};
    std::atomic<uint32_t> duration{0}, elapsed{0};
};

TEST_F(AlsaPlayerTest, SeekVolumeAndMuteShapeWhatReachesTheDevice) {
    struct Case {
        int seek_ms, volume;
        bool mute;
        double seconds;
        int min_peak, max_peak;
    };
    // A 1000 ms seek into the 2 s tone leaves 1.0 s of output. Volume 50 halves the peak range
    // (11000–12500 becomes 5500–6250). Mute still writes the full 2.0 s, but every sample is
    // silent.
    const Case cases[] = {
        {0, 100, false, 2.0, 11000, 12500},
        {1000, 100, false, 1.0, 11000, 12500},
        {0, 50, false, 2.0, 5500, 6250},
        {0, 100, true, 2.0, 0, 0},
    };
    DirectPlay p;
    ASSERT_TRUE(p.loaded);
    std::string url = "file://" + sink().c();
    for (const Case& c : cases) {
        sink().clear();
        // One loaded plug-in reopens the same file for each case. The open reports the duration
        // through the status callback.
        ASSERT_EQ(p.send(mv_open, nullptr, url.c_str()), 0);
        EXPECT_NEAR(p.duration, 2000, 60);
        MvParams params{};
        params.settings.words[mv_volume_word] = c.volume;
        p.send(mv_volume, &params);
        // The params are reset between commands, so no field from one command leaks into the next.
        params = {};
        params.value = c.mute;
        p.send(mv_mute, &params);
        params = {};
        params.seek_target = std::uint32_t(c.seek_ms);
        // Seek is sent only for a nonzero target. The first, third and fourth cases play from the
        // start.
        if (c.seek_ms) p.send(mv_seek, &params);
        p.send(mv_play);
        ASSERT_TRUE(p.wait_for(mv_state_stopped)) << c.seek_ms << " " << c.volume;
        auto samples = read_samples(sink().out());
        SCOPED_TRACE(testing::Message() << "seek " << c.seek_ms << " volume " << c.volume);
        EXPECT_NEAR(double(samples.size() * 2) / bytes_per_second, c.seconds, 0.15);
        // The encoder's ramp at the edges is left out of the level check.
        int level = peak(samples, 8192, samples.size() - 8192);
        EXPECT_GE(level, c.min_peak);
        EXPECT_LE(level, c.max_peak);
        p.send(mv_poll);
        // After the poll, elapsed is about 2000 in every case, the seek included, so the position
        // counts from the start of the file.
        EXPECT_NEAR(p.elapsed, 2000, 60);
    }
}

// 5000 bytes of 'x' are rejected at open with -1 and the error state. An http URL is refused as
// well. A play with nothing open returns -1.
TEST_F(AlsaPlayerTest, AFileThatIsNotMpegEndsWithAnError) {
    DirectPlay p;
    ASSERT_TRUE(p.loaded);
    std::string junk = sink().dir.str() + "/junk.mp3";
    std::ofstream(junk) << std::string(5000, 'x');
    std::string url = "file://" + junk;
    EXPECT_EQ(p.send(mv_open, nullptr, url.c_str()), -1);
    EXPECT_EQ(p.state, mv_state_error);
    EXPECT_EQ(p.send(mv_open, nullptr, "http://example.org/a.mp3"), -1);
    EXPECT_EQ(p.send(mv_play), -1);
}

} // namespace
} // namespace quavern::test
