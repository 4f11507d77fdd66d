// Pump tick gap during a library scan: the longest time between two pump runs in the
// program's own loop (the real window and view, a 100 ms QTimer and the view's wake-ups, as
// the program wires them) while 10,000 files in 200 folders are scanned, against the same
// loop idle for 3 s. Target: at most 100 ms during the scan.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/pump.h"
#include "core/app.h"
#include "main_window.h"
#include "media/library.h"
#include "qt_view.h"
#include "support/mp3_fixtures.h"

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

// Pump runs of the loop, and the longest gap between two of them since the last reset.
struct Ticks {
    QElapsedTimer clock;
    qint64 last_ns = -1, longest_ns = 0;
    int runs = 0;
    void reset() {
        last_ns = clock.nsecsElapsed();
        longest_ns = 0;
        runs = 0;
    }
    void tick() {
        qint64 now = clock.nsecsElapsed();
        if (last_ns >= 0) longest_ns = std::max(longest_ns, now - last_ns);
        last_ns = now;
        ++runs;
    }
};

void run_loop_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string dir = data_dir();
    QApplication application(argc, argv);
    ui::MainWindow window;
    ui::QtView view(window);
    SystemClock clock;
    App app(view, clock);
    view.attach(app);
    register_library_handlers(app);
    window.show();

    Ticks ticks;
    ticks.clock.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticks.tick();
        pump(app);
    });
    timer.start(100);
    view.on_input = [&] {
        ticks.tick();
        pump(app);
    };

    run_loop_for(300); // settle
    ticks.reset();
    run_loop_for(3000);
    double idle_ms = double(ticks.longest_ns) / 1e6;
    int idle_runs = ticks.runs;
    if (idle_runs < 10) {
        std::printf("baseline failed: %d pump runs in 3 s of idle loop\n", idle_runs);
        return 1;
    }

    view.set_text("tx_library_path", dir);
    QElapsedTimer scan_time;
    scan_time.start();
    ticks.reset();
    handle_event(app, {"bt_library_scan"});
    while (app.library.scanning() && scan_time.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    double scan_ms = double(ticks.longest_ns) / 1e6;
    double scan_s = double(scan_time.elapsed()) / 1000;
    if (app.library.nodes.size() != std::size_t(files)) {
        std::printf("scan incomplete: %zu of %d files\n", app.library.nodes.size(), files);
        return 1;
    }

    std::printf("idle loop: longest pump gap %.1f ms over %d runs in 3 s\n", idle_ms, idle_runs);
    std::printf("scan of %d files: %.2f s, longest pump gap %.1f ms over %d runs\n", files, scan_s,
                scan_ms, ticks.runs);
    std::printf("pump gap during scan / idle: %.2f (target: gap <= 100 ms) %s\n", scan_ms / idle_ms,
                scan_ms <= 100 ? "met" : "MISSED");
    return 0;
}
