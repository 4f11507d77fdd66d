// Verifying a finished MPEG download: the frame walk (start_mpeg_walk, stepped 1000 frames at a
// time as the pump steps it) over a 48 MiB file, against a plain read() of the same file in
// 64 KiB chunks to its end; target <= 1.2. The file (128 kbit/s 44.1 kHz frames padded as an
// encoder pads them, between an ID3v2 and an ID3v1 tag) is made once in the build folder and
// read once before the pairs, so both sides read it from the page cache. A walk counts only
// when it reached the end with the play length of its frames. QUAVERN_BENCH_PAIRS changes the
// pairs (at least 5).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/mpeg_verify.h"
#include "support/mp3_fixtures.h"
#include "support/pairs.h"

using namespace quavern;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int frames = 120'000; // 417.96 bytes on average: about 48 MiB, 52 minutes
constexpr int frames_per_step = 1000;
// Each figure is the time of this many runs in a row: one run from the page cache takes a few
// milliseconds, where a scheduler's tick would decide the ratio.
constexpr int runs_per_figure = 4;

double seconds_since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// 44,100 Hz does not divide into whole 128 kbit/s frames: an encoder pads the frames that keep
// the stream's rate, 417 or 418 bytes.
std::string bench_file() {
    const std::string dir = std::string(QUAVERN_BINARY_DIR) + "/bench-data/verify";
    const std::string path = dir + "/walk.mp3";
    const std::string done = dir + "/.complete";
    if (fs::exists(done)) return path;
    fs::create_directories(dir);
    test::FrameShape plain, padded;
    padded.padding = true;
    const std::string frame[2] = {test::mpeg_frame(plain), test::mpeg_frame(padded)};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << test::id3v2_tag({{"TIT2", "Bench"}, {"TPE1", "Quavern"}}, 3, 1024);
    long long owed = 0; // in 1/44100 byte: 144 * 128000 / 44100 = 417 + 42300/44100
    for (int i = 0; i < frames; ++i) {
        owed += 144LL * 128000 % 44100;
        const bool pad = owed >= 44100;
        if (pad) owed -= 44100;
        out << frame[pad];
    }
    out << test::id3v1_tag("Bench", "Quavern");
    out.close();
    if (!out) return {};
    std::ofstream(done) << "";
    return path;
}

long long file_size(const std::string& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? -1 : (long long)size;
}

// The floor: every byte of the file through read() once.
double plain_read(const std::string& path, long long size) {
    static std::vector<char> chunk(64 * 1024);
    auto t0 = Steady::now();
    for (int run = 0; run < runs_per_figure; ++run) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        long long total = 0;
        ssize_t n;
        while ((n = ::read(fd, chunk.data(), chunk.size())) > 0)
            total += n;
        ::close(fd);
        if (total != size) return -1;
    }
    return seconds_since(t0);
}

double walk(const std::string& path) {
    auto t0 = Steady::now();
    const long long length_ms = (long long)frames * 1152 * 1000 / 44100;
    for (int run = 0; run < runs_per_figure; ++run) {
        std::shared_ptr<MpegWalk> w = start_mpeg_walk(path);
        if (!w) return -1;
        while (!w->step(frames_per_step)) {
        }
        if (w->break_at != -1 || w->length_ms != length_ms) return -1;
    }
    return seconds_since(t0);
}

} // namespace

int main() {
    const std::string path = bench_file();
    const long long size = path.empty() ? -1 : file_size(path);
    if (size <= 0 || plain_read(path, size) < 0) {
        std::printf("FAILED: the bench file %s could not be made or read\n", path.c_str());
        return bench::baseline_failed;
    }
    const int pairs = int(bench::env_number("QUAVERN_BENCH_PAIRS", 15, 5));
    auto results = bench::alternate_pairs(
        pairs, [&] { return plain_read(path, size); }, [&] { return walk(path); });
    return bench::report({"verifying a finished " + std::to_string(size >> 20) + " MiB MPEG file",
                          "s", "read() in 64 KiB chunks", "frame walk", 1.2, bench::Goal::at_most},
                         results, pairs);
}
