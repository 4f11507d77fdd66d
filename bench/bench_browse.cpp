// A browse of 10,000 files (message 212 x 10,000 and 213) taken from the received bytes,
// dispatched, sorted and shown in the real Qt list (offscreen), against only framing and
// tokenizing the same bytes. The two alternate so both see the same machine load.
#include <QApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "main_window.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "qt_view.h"
#include "support/fixture.h"
#include "support/pairs.h"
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

    // CPU seconds of the process (the offscreen platform draws in it); -1 when not all frames
    // were framed.
    auto framing_alone = [&] {
        std::size_t fields = 0;
        double start = bench::process_cpu_seconds();
        int parsed = each_frame(
            bytes, [&](const ParsedFrame& f) { fields += tokenize(f.payload)[6].size(); });
        double spent = bench::process_cpu_seconds() - start;
        return parsed == files + 1 && fields > 0 ? spent : -1;
    };
    auto browse_shown = [&] {
        app.nap.browsing = true;
        app.hotlist.browsed_user = "bob";
        app.hotlist.browse.clear();
        app.hotlist.total_size = 0;
        app.hotlist.total_length = 0;
        app.settings.browse_sort = 0; // the same sort every pair, the baseline's work is fixed too
        double start = bench::process_cpu_seconds();
        each_frame(bytes, [&](const ParsedFrame& f) {
            dispatch_message(app, f.length, f.type, f.payload);
        });
        QApplication::processEvents(); // the list lays out and paints its rows
        double spent = bench::process_cpu_seconds() - start;
        return list->topLevelItemCount() == files && !app.nap.browsing ? spent : -1;
    };
    auto results = bench::alternate_pairs(pairs, framing_alone, browse_shown);
    return bench::report({"browse: 10,000 entries + end, real Qt list (offscreen), CPU", "s",
                          "framing+tokenize", "dispatch+sort+show", target, bench::Goal::at_most},
                         results, pairs);
}
