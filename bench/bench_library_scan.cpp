// Library scan of 10,000 MP3 files in 200 folders, against the I/O floor over the same tree
// (walk, open, read 4 KiB, close) in alternated pairs; the target is on that ratio. `mediainfo`
// over the same tree is timed once as an outside reference only: it formats a full report of
// every file, which is not the work the scan does, so it is shown and never gated.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "media/library.h"
#include "support/mp3_fixtures.h"
#include "support/pairs.h"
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

using Steady = std::chrono::steady_clock;

double seconds_since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Each side walks the whole tree this many times per pair, so one pair is not a single
// sub-second burst.
constexpr int passes = 3;

// Seconds for the floor's passes, or -1 when a pass did not reach every file.
double io_floor(const std::string& dir) {
    static char buffer[4096];
    auto start = Steady::now();
    for (int i = 0; i < passes; ++i)
        if (floor_walk(dir, buffer) != files) return -1;
    return seconds_since(start);
}

// Seconds for the scans of the Scan button (the pump's steps run back to back), or -1 when a
// scan did not list every file.
double library_scan(const std::string& dir) {
    double total = 0;
    for (int i = 0; i < passes; ++i) {
        NullView view;
        ManualClock clock;
        App app(view, clock);
        register_library_handlers(app);
        view.texts["tx_library_path"] = dir;
        auto start = Steady::now();
        handle_event(app, {"bt_library_scan"});
        while (app.library.scanning())
            library_scan_step(app);
        total += seconds_since(start);
        if (app.library.nodes.size() != std::size_t(files)) return -1;
    }
    return total;
}

} // namespace

int main() {
    const std::string dir = data_dir();
    constexpr int pairs = 7;
    auto results = bench::alternate_pairs(
        pairs, [&] { return io_floor(dir); }, [&] { return library_scan(dir); });
    int status = bench::report({"library scan of 10,000 files (3 passes a side)", "s",
                                "I/O floor (walk, open, read 4 KiB)", "library scan", 2.0,
                                bench::Goal::at_most},
                               results, pairs);

    // The outside reference, once, over a twentieth of the tree (it is slow): what a general
    // tool takes per file.
    constexpr int reference_folders = folders / 20;
    std::vector<std::string> argv{"mediainfo"};
    for (int f = 0; f < reference_folders; ++f)
        argv.push_back(dir + "/Folder " + std::to_string(f));
    auto start = Steady::now();
    int mediainfo = test::run_program(argv);
    double reference = seconds_since(start) / (reference_folders * per_folder);
    if (mediainfo != 0) {
        std::printf("  reference: mediainfo could not run (status %d)\n", mediainfo);
        return bench::worst({status, bench::baseline_failed});
    }
    std::vector<double> scans;
    for (const auto& p : results)
        if (p.complete()) scans.push_back(p.measured / passes / files);
    std::printf("  reference (not gated): mediainfo %.0f files/s, the library scan %.0f files/s "
                "(%.0fx)\n",
                1 / reference, 1 / bench::spread_of(scans).median,
                reference / bench::spread_of(scans).median);
    return status;
}
