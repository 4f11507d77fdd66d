// Library scan of 10,000 MP3 files in 200 folders, against the I/O floor over the same tree
// (walk, open, read 4 KiB, close) and against `mediainfo` reading the same files.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/app.h"
#include "media/library.h"
#include "support/mp3_fixtures.h"
#include "support/recording_view.h"

using namespace quavern;
namespace fs = std::filesystem;

namespace {

constexpr int folders = 200, per_folder = 50, files = folders * per_folder;

// Nothing is drawn: the figure is the scan itself.
struct NullView : test::RecordingView {
    int next = 1;
    void set_text(std::string_view, const std::string&) override {}
    int tree_insert(std::string_view, int, int, const std::string&, int) override { return next++; }
    void tree_remove(std::string_view, int) override {}
    void tree_clear(std::string_view) override {}
    void process_events() override {}
};

// The tree is made once by copying a few lame-made files, and kept in the build folder.
std::string data_dir() {
    static std::string dir = [] {
        std::string root = std::string(QUAVERN_BINARY_DIR) + "/bench-data/library";
        std::string done = root + "/.complete";
        if (fs::exists(done)) return root;
        fs::remove_all(root);
        fs::create_directories(root + "/seed");
        test::Mp3Options cbr, vbr, mono, tagged;
        vbr.vbr = true, vbr.bitrate = 5;
        mono.mono = true, mono.bitrate = 64, mono.sample_rate = 22050;
        tagged.title = "Bench", tagged.artist = "Quavern";
        std::vector<std::string> seeds = {
            test::make_mp3(root + "/seed", "cbr.mp3", 0.5, cbr),
            test::make_mp3(root + "/seed", "vbr.mp3", 0.5, vbr),
            test::make_mp3(root + "/seed", "mono.mp3", 0.5, mono),
            test::make_mp3(root + "/seed", "tagged.mp3", 0.5, tagged)};
        for (int f = 0; f < folders; ++f) {
            std::string folder = root + "/music/Folder " + std::to_string(f);
            fs::create_directories(folder);
            for (int i = 0; i < per_folder; ++i)
                fs::copy_file(seeds[std::size_t(i) % seeds.size()],
                              folder + "/Track " + std::to_string(i) + ".mp3");
        }
        std::fclose(std::fopen(done.c_str(), "w"));
        return root;
    }();
    return dir + "/music";
}

int floor_walk(const std::string& dir, char* buffer) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = dir + "/" + name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            n += floor_walk(full, buffer);
        } else {
            int fd = open(full.c_str(), O_RDONLY);
            if (fd < 0) continue;
            n += read(fd, buffer, 4096) > 0;
            close(fd);
        }
    }
    closedir(d);
    return n;
}

std::map<std::string, double> seconds_per_scan;

void record(benchmark::State& state, const std::string& name, double total) {
    seconds_per_scan[name] = total / double(state.iterations());
    state.counters["files/s"] =
        benchmark::Counter(double(files) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_IoFloor(benchmark::State& state) {
    std::string dir = data_dir();
    char buffer[4096];
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (floor_walk(dir, buffer) != files) state.SkipWithError("tree incomplete");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    record(state, "floor", total);
}

void BM_LibraryScan(benchmark::State& state) {
    std::string dir = data_dir();
    double total = 0;
    for (auto _ : state) {
        NullView view;
        ManualClock clock;
        App app(view, clock);
        register_library_handlers(app);
        view.texts["tx_library_path"] = dir;
        auto t0 = std::chrono::steady_clock::now();
        handle_event(app, {"bt_library_scan"});
        while (app.library.scanning()) // the pump's share, run back to back
            library_scan_step(app);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (app.library.nodes.size() != std::size_t(files)) state.SkipWithError("scan incomplete");
    }
    record(state, "scan", total);
}

void BM_MediaInfo(benchmark::State& state) {
    std::string dir = data_dir();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (test::run_program({"mediainfo", dir}) != 0) state.SkipWithError("mediainfo failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    record(state, "mediainfo", total);
}

BENCHMARK(BM_IoFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MediaInfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = seconds_per_scan;
    if (s.count("scan") && s.count("floor"))
        std::printf("library scan / I/O floor: %.2fx the floor's time (target <= 2)\n",
                    s["scan"] / s["floor"]);
    if (s.count("scan") && s.count("mediainfo"))
        std::printf("mediainfo / library scan: %.1fx faster than mediainfo (target >= 10)\n",
                    s["mediainfo"] / s["scan"]);
    return 0;
}
