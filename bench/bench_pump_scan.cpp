// Pump tick gap during a library scan: the longest time between two pump runs in the
// program's own loop (the real window and view, a 100 ms QTimer and the view's wake-ups, as
// the program wires them) while 10,000 files in 200 folders are scanned, against the same
// loop idle for 1 s, in alternated pairs. Target: at most 100 ms during the scan (the idle
// loop's gap, the timer's period, shows the scale).
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "media/library.h"
#include "support/mp3_fixtures.h"
#include "support/pairs.h"
#include "support/pumped_window.h"

using namespace quavern;
namespace fs = std::filesystem;

namespace {

constexpr int folders = 200, per_folder = 50, files = folders * per_folder;

// Made once in the build folder: copies of a 40-frame MPEG-1 layer 3 file.
std::string data_dir() {
    std::string root = std::string(QUAVERN_BINARY_DIR) + "/bench-data/pump-scan";
    std::string done = root + "/.complete";
    if (fs::exists(done)) return root + "/music";
    fs::remove_all(root);
    std::string song = test::mpeg_frames({1, 3, 128, 44100, 'J'}, 40);
    for (int f = 0; f < folders; ++f) {
        std::string folder = root + "/music/Folder " + std::to_string(f);
        fs::create_directories(folder);
        for (int i = 0; i < per_folder; ++i)
            test::write_bytes(folder + "/Track " + std::to_string(i) + ".mp3", song);
    }
    test::write_bytes(done, "");
    return root + "/music";
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string dir = data_dir();
    QApplication application(argc, argv);
    bench::PumpedWindow program;
    App& app = program.app;
    register_library_handlers(app);
    program.window.show();

    bench::run_loop(0.3); // settle
    program.view.set_text("tx_library_path", dir);
    // Longest gap in ms over 1 s of the idle loop; -1 when the timer did not run.
    auto idle = [&] {
        program.reset();
        bench::run_loop(1);
        return program.runs >= 5 ? program.longest_gap_ms : -1;
    };
    // Longest gap in ms during one whole scan; -1 when it did not list every file.
    auto scan = [&] {
        QElapsedTimer scan_time;
        scan_time.start();
        program.reset();
        handle_event(app, {"bt_library_scan"});
        bench::run_loop(120, [&] { return !app.library.scanning(); });
        std::fprintf(stderr, "  scan: %.2f s, %d pump runs\n", double(scan_time.elapsed()) / 1000,
                     program.runs);
        bool whole = !app.library.scanning() && app.library.nodes.size() == std::size_t(files);
        return whole ? program.longest_gap_ms : -1;
    };
    constexpr int pairs = 5;
    auto results = bench::alternate_pairs(pairs, idle, scan);
    bench::Report report{"longest pump gap, scan of 10,000 files against the idle loop",
                         "ms",
                         "idle loop",
                         "library scan",
                         100,
                         bench::Goal::at_most};
    report.target_on_measured = true;
    return bench::report(report, results, pairs);
}
