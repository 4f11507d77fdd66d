// A browse of 10,000 files (message 212 x 10,000 and 213) taken from the received bytes,
// dispatched, sorted and shown in the real Qt list (offscreen), against only framing and
// tokenizing the same bytes. The two alternate so both see the same machine load.
#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "main_window.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "qt_view.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;

namespace {

constexpr int files = 10000;
constexpr int pairs = 7;
constexpr double target = 25.0;

std::string received_bytes() {
    std::string bytes;
    for (int i = 0; i < files; ++i) {
        int k = int((i * 7919LL) % files);
        bytes += frame_bytes(212, "bob \"C:\\Music\\Artist " + std::to_string(k % 37) + "\\Track " +
                                      std::to_string(k) + " - Some Title.mp3\" 0123456789abcdef " +
                                      std::to_string(1000000 + k * 4099) + " " +
                                      std::to_string(128 + (k % 3) * 32) + " 44100 " +
                                      std::to_string(120 + k % 240));
    }
    return bytes + frame_bytes(213, "");
}

// Frames taken one at a time from the bytes, as the receive loop does; returns how many.
template <typename F> int each_frame(const std::string& bytes, F&& handle) {
    std::string_view rest(bytes);
    int count = 0;
    while (!rest.empty()) {
        ParsedFrame f = parse_frame(rest);
        if (!f.complete || f.size == 0) break;
        handle(f);
        rest.remove_prefix(f.size);
        ++count;
    }
    return count;
}

// CPU time of the process: the offscreen platform draws in this process, and a busy shared
// host inflates wall time unevenly.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const std::string bytes = received_bytes();

    TempDir home;
    ui::MainWindow window;
    ui::QtView view(window);
    ManualClock clock;
    App app(view, clock);
    app.home_dir = home.str();
    view.attach(app);
    window.show();
    view.switch_pane(3);
    auto* list = window.findChild<QTreeWidget*>("ls_hotlist");

    std::vector<double> baseline, browse, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        std::size_t fields = 0;
        double start = cpu_seconds();
        int parsed = each_frame(
            bytes, [&](const ParsedFrame& f) { fields += tokenize(f.payload)[6].size(); });
        baseline.push_back(cpu_seconds() - start);
        if (parsed != files + 1 || fields == 0) {
            std::fprintf(stderr, "baseline: %d frames framed of %d\n", parsed, files + 1);
            return 1;
        }

        app.nap.browsing = true;
        app.hotlist.browsed_user = "bob";
        app.hotlist.browse.clear();
        app.hotlist.total_size = 0;
        app.hotlist.total_length = 0;
        app.settings.browse_sort = std::uint32_t(pair % 5);
        start = cpu_seconds();
        each_frame(bytes, [&](const ParsedFrame& f) {
            dispatch_message(app, f.length, f.type, f.payload);
        });
        QApplication::processEvents(); // the list lays out and paints its rows
        browse.push_back(cpu_seconds() - start);
        if (list->topLevelItemCount() != files || app.nap.browsing) {
            std::fprintf(stderr, "browse: %d rows shown\n", list->topLevelItemCount());
            return 1;
        }
        ratios.push_back(browse.back() / baseline.back());
        std::printf(
            "pair %d (sort %d): framing+tokenize %.2f ms, browse shown %.2f ms CPU, %.1fx\n",
            pair + 1, pair % 5, baseline.back() * 1e3, browse.back() * 1e3, ratios.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double ratio = median(ratios);
    std::printf("median: framing+tokenize %.2f ms, browse shown %.2f ms, ratio %.1f "
                "(target <= %.0f)\n",
                median(baseline) * 1e3, median(browse) * 1e3, ratio, target);
    return 0;
}
