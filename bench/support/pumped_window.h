#pragma once
// The program's own loop as ui::Program wires it, without its start-up (settings, login): the
// real window and view over a fresh App, the pump on a 100 ms QTimer and on the view's socket
// wake-ups. It counts the pump runs and the longest gap between two of them since reset(), the
// figure the loop benchmarks gate on. Header only: just the benchmarks that link quavern_ui
// include it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

#include "app/pump.h"
#include "core/app.h"
#include "core/clock.h"
#include "main_window.h"
#include "qt_view.h"

namespace quavern::bench {

struct PumpedWindow {
    using Steady = std::chrono::steady_clock;

    ui::MainWindow window;
    ui::QtView view{window};
    SystemClock clock;
    App app{view, clock};
    QTimer timer;
    int runs = 0;              // pump runs since reset()
    double longest_gap_ms = 0; // the longest time between two of them (or since reset())

    PumpedWindow() {
        view.attach(app);
        auto run = [this] {
            auto now = Steady::now();
            longest_gap_ms = std::max(
                longest_gap_ms, std::chrono::duration<double, std::milli>(now - last_run_).count());
            last_run_ = now;
            ++runs;
            pump(app);
        };
        QObject::connect(&timer, &QTimer::timeout, run);
        timer.start(100);
        view.on_input = run;
    }
    ~PumpedWindow() {
        view.on_input = nullptr;
        timer.stop();
    }
    PumpedWindow(const PumpedWindow&) = delete;
    PumpedWindow& operator=(const PumpedWindow&) = delete;

    // Counts afresh from now.
    void reset() {
        last_run_ = Steady::now();
        longest_gap_ms = 0;
        runs = 0;
    }

  private:
    Steady::time_point last_run_ = Steady::now();
};

// Runs the event loop, waiting for events as the program's own loop does (the pump timer wakes
// it at least every 100 ms), until done() or the time is up; true when done() held.
inline bool run_loop(
    double seconds, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (done()) return true;
    }
    return done();
}

} // namespace quavern::bench
