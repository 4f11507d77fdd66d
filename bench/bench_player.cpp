// CPU time to play a 3-minute 128 kbit/s MP3 through the decoder plug-in into ALSA (a file
// sink over the null device), against mpg123 decoding the same file into a WAV file, in
// alternated pairs. Both outputs are files, and a run counts only when it wrote every sample
// of the track (as many bytes of PCM as mpg123's own decoding of it).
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
        test::write_asoundrc(home.string(), pcm());
        setenv("HOME", home.c_str(), 1);
    }
    std::string pcm() const { return (home / "plugin.raw").string(); }
    std::string wav() const { return (home / "mpg123.wav").string(); }
    std::filesystem::path home;
};

constexpr std::uintmax_t wav_header = 44;

// Bytes in a file, 0 when it is not there.
std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    std::uintmax_t n = std::filesystem::file_size(path, error);
    return error ? 0 : n;
}

std::atomic<int> plugin_state{-1};

void on_status(MvControl*, int32_t mask, const MvStatus* s) {
    if (mask & mv_mask_state) plugin_state = s->state;
}

// The plug-in's CPU seconds for the whole file, or -1 when it did not play it to the end or
// the sink did not get `pcm_bytes`.
double play_through_plugin(MvControl& control, const std::string& path, const Sink& sink,
                           std::uintmax_t pcm_bytes) {
    std::filesystem::remove(sink.pcm());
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
    std::uintmax_t got = size_of(sink.pcm());
    if (plugin_state == mv_state_stopped && got != pcm_bytes)
        std::fprintf(stderr, "  the plug-in wrote %ju bytes of PCM, mpg123 %ju\n", got, pcm_bytes);
    return plugin_state == mv_state_stopped && got == pcm_bytes ? used : -1;
}

// mpg123's CPU seconds (from wait4), or -1 when it could not run or failed; `pcm_bytes` gets
// the size of what it wrote.
double decode_with_mpg123(const std::string& path, const Sink& sink, std::uintmax_t& pcm_bytes) {
    const std::string wav = sink.wav();
    std::filesystem::remove(wav);
    const char* argv[] = {"mpg123", "-q", "-w", wav.c_str(), path.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/usr/bin/mpg123", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
        return -1;
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    pcm_bytes = size_of(wav) > wav_header ? size_of(wav) - wav_header : 0;
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6 +
           double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main() {
    Sink sink;
    std::string mp3 = fixture();
    if (!std::filesystem::exists(mp3)) {
        std::printf("player: FAILED: lame could not make the fixture\n");
        return bench::baseline_failed;
    }
    MvControl control{};
    control.on_status = on_status;
    if (LoadDll(std::string(QUAVERN_BINARY_DIR) + "/mpegaudio_noph.so", control) != 0) {
        std::printf("player: FAILED: the plug-in was not loaded\n");
        return bench::measured_failed;
    }
    std::uintmax_t track_bytes = 0; // the PCM of the whole track, as mpg123 decodes it
    if (decode_with_mpg123(mp3, sink, track_bytes) < 0 || track_bytes == 0) {
        std::printf("player: FAILED: the baseline (mpg123) could not run\n");
        return bench::baseline_failed;
    }
    constexpr int pairs = 5;
    auto results = bench::alternate_pairs(
        pairs,
        [&] {
            std::uintmax_t bytes = 0;
            double cpu = decode_with_mpg123(mp3, sink, bytes);
            return bytes == track_bytes ? cpu : -1;
        },
        [&] { return play_through_plugin(control, mp3, sink, track_bytes); });
    control.functions->release(&control);
    return bench::report({"playing a 3-minute MP3 (CPU time)", "s", "mpg123 -w file.wav",
                          "plug-in into ALSA", 1.3, bench::Goal::at_most},
                         results, pairs);
}
