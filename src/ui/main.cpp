#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/pump.h"
#include "app/startup.h"
#include "core/app.h"
#include "main_window.h"
#include "qt_view.h"
#include "window_options.h"

using namespace quavern;

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    char byte = 1;
    [[maybe_unused]] auto n = write(signal_pipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ui::WindowOptions options = ui::parse_window_options(args);
    if (!options.display.empty()) {
        // The display must be chosen before the toolkit starts.
        setenv("DISPLAY", options.display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    QApplication application(argc, argv);
    ui::MainWindow window;
    ui::QtView view(window);
    SystemClock clock;
    App app(view, clock);
    view.attach(app);

    if (int status = init_application(app, args); status != 0) return status;
    ui::apply_window_options(window, options);
    main_window_setup(app, 1);
    ui::apply_window_settings(window, app.settings);
    ui::show_window(window, options);
    main_window_setup(app, 2);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&app] { pump(app); });
    timer.start(100);
    view.on_input = [&app] { pump(app); };

    bool closed = false;
    window.on_close = [&] {
        if (closed) return;
        closed = true;
        timer.stop();
        ui::store_window_area(window, app.window);
        main_window_closed(app);
        QCoreApplication::quit();
    };

    // SIGTERM and SIGINT close the window as the user would, through a self-pipe.
    if (pipe(signal_pipe) == 0) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    QSocketNotifier signals(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&signals, &QSocketNotifier::activated, [&window] {
        char byte;
        [[maybe_unused]] auto n = read(signal_pipe[0], &byte, 1);
        window.close();
    });
    application.exec();
    return 0;
}
