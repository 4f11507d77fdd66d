// CPU time to play a 3-minute 128 kbit/s MP3 through the decoder plug-in into ALSA (a file
// sink over the null device), against mpg123 decoding the same file to /dev/null, in
// alternated pairs.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "media/player_internal.h"
#include "support/alsa_sink.h"
#include "support/pairs.h"

extern char** environ;

namespace {

using namespace quavern;

// Music-like material: a few drifting tones over soft noise, so the encoder has work to do.
void write_wav(const std::string& path, int seconds) {
    const int rate = 44100;
    std::uint32_t frames = std::uint32_t(seconds * rate), data = frames * 4;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
    f.write("RIFF", 4), u32(36 + data), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2);
    u32(rate), u32(rate * 4), u16(4), u16(16), f.write("data", 4), u32(data);
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> d(-1, 1);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        double v = 0.3 * std::sin(2 * M_PI * (220 + 40 * std::sin(t / 3)) * t) +
                   0.2 * std::sin(2 * M_PI * 660 * t) * std::sin(t) +
                   0.15 * std::sin(2 * M_PI * 1760 * t + std::sin(t * 5)) + 0.05 * d(noise);
        u16(std::uint16_t(std::int16_t(v * 20000)));
        u16(std::uint16_t(std::int16_t(v * 18000)));
    }
}

// Made once with lame and kept in the build folder.
std::string fixture() {
    std::string mp3 = std::string(QUAVERN_BINARY_DIR) + "/bench_player_3min.mp3";
    if (std::filesystem::exists(mp3)) return mp3;
    std::string wav = mp3 + ".wav";
    write_wav(wav, 180);
    std::string cmd = "lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
    if (std::system(cmd.c_str()) != 0) std::filesystem::remove(mp3);
    std::filesystem::remove(wav);
    return mp3;
}

struct Sink {
    Sink() {
        home = std::filesystem::temp_directory_path() / "quavern-bench-player";
        std::filesystem::create_directories(home);
        test::write_asoundrc(home.string(), "/dev/null");
        setenv("HOME", home.c_str(), 1);
    }
    std::filesystem::path home;
};

std::atomic<int> plugin_state{-1};

void on_status(MvControl*, int32_t mask, const MvStatus* s) {
    if (mask & mv_mask_state) plugin_state = s->state;
}

// The plug-in's CPU seconds for the whole file, or -1 when it did not play it to the end.
double play_through_plugin(MvControl& control, const std::string& path) {
    std::string url = "file://" + path;
    const char* urls[2] = {url.c_str(), nullptr};
    MvCommand c{};
    c.control = &control;
    c.urls = urls;
    plugin_state = -1;
    double before = bench::process_cpu_seconds();
    c.code = mv_open;
    control.functions->command(&c);
    c.code = mv_play;
    control.functions->command(&c);
    while (plugin_state != mv_state_stopped && plugin_state != mv_state_error)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double used = bench::process_cpu_seconds() - before;
    return plugin_state == mv_state_stopped ? used : -1;
}

// mpg123's CPU seconds (from wait4), or -1 when it could not run or failed.
double decode_with_mpg123(const std::string& path) {
    const char* argv[] = {"mpg123", "-q", "-w", "/dev/null", path.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/usr/bin/mpg123", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
        return -1;
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6 +
           double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main() {
    Sink sink;
    std::string mp3 = fixture();
    if (!std::filesystem::exists(mp3)) {
        std::printf("player: FAILED: lame could not make the fixture\n");
        return 2;
    }
    MvControl control{};
    control.on_status = on_status;
    if (LoadDll(std::string(QUAVERN_BINARY_DIR) + "/mpegaudio_noph.so", control) != 0) {
        std::printf("player: FAILED: the plug-in was not loaded\n");
        return 1;
    }
    constexpr int pairs = 5;
    auto results = bench::alternate_pairs(
        pairs, [&] { return decode_with_mpg123(mp3); },
        [&] { return play_through_plugin(control, mp3); });
    control.functions->release(&control);
    return bench::report({"playing a 3-minute MP3 (CPU time)", "s", "mpg123 -w /dev/null",
                          "plug-in into ALSA", 1.3, bench::Goal::at_most},
                         results, pairs);
}
