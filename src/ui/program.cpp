/*
 * Runs the program. run_program vets the command line, answers --help and --version or refuses an
 * unknown option, and picks the X display if one is asked for, then creates the QApplication and a
 * Program. Program::start brings the App up and pumps it from a 100 ms timer and from the view's
 * input callback; close stops both, stores the window's area and closes the App once. SIGTERM and
 * SIGINT reach the event loop through a pipe watched by a socket notifier, and they, like the
 * window's close, call close and then quit the loop.
 */
#include "program.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/pump.h"
#include "app/startup.h"
#include "core/version.h"

namespace quavern::ui {

namespace {

int signal_pipe[2] = {-1, -1};

// Writing one byte is all the handler does, since write may be called from a signal handler; the
// real work happens in the event loop.
void on_signal(int) {
    char byte = 1;
    [[maybe_unused]] auto n = write(signal_pipe[1], &byte, 1);
}

} // namespace

// Scans left to right and stops at the first --help, --version or unknown option; for example,
// {"song.mp3", "--help"} gives help.
CommandLineCheck check_command_line(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") return {CommandLineAction::help, arg};
        if (arg == "--version") return {CommandLineAction::version, arg};
        // A lone "-" is shorter than 2 and is skipped like a file name.
        if (arg.size() < 2 || arg[0] != '-') continue; // a media file or a stray word
        if (arg == "-R" || arg == "-F" || arg == "-D") continue;
        if (is_window_option(arg)) {
            // A two-character window option consumes the following argument, so that value is
            // never checked even if it starts with '-'.
            if (arg.size() == 2) ++i; // the value is the next argument
            continue;
        }
        return {CommandLineAction::bad_option, arg};
    }
    return {};
}

Program::Program(std::vector<std::string> args)
    : args_(std::move(args)), options_(parse_window_options(args_)) {
    view_.attach(app_);
}

// The order holds: the App is initialised before options, settings and showing touch the window,
// and main_window_setup runs once before the window is shown and once after. A nonzero status from
// init_application stops start-up there.
int Program::start() {
    if (int status = init_application(app_, args_); status != 0) return status;
    apply_window_options(window_, options_);
    main_window_setup(app_, 1);
    apply_window_settings(window_, app_.settings);
    show_window(window_, options_);
    main_window_setup(app_, 2);

    QObject::connect(&timer_, &QTimer::timeout, [this] { pump(app_); });
    timer_.start(100);
    // Socket notifications and wake_pump reach the pump through on_input, on top of the timer's
    // ticks.
    view_.on_input = [this] { pump(app_); };
    window_.on_close = [this] { close(); };
    return 0;
}

void Program::close() {
    if (app_.closing) return; // main_window_closed marks it
    // Stopping the timer and dropping on_input first means no pump runs while the App closes or
    // afterwards.
    timer_.stop();
    view_.on_input = nullptr;
    // The area is taken while the window is still shown, before it is hidden below.
    store_window_area(window_, app_.window);
    main_window_closed(app_);
    window_.hide();
}

int run_program(int argc, char** argv) {
    // args leaves out the program name, as check_command_line and the window options expect.
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLineCheck check = check_command_line(args);
    switch (check.action) {
    case CommandLineAction::help:
        std::fputs(usage_text(), stdout);
        return 0;
    case CommandLineAction::version:
        std::printf("%s %s\n", quavern_client_name, quavern_version);
        return 0;
    case CommandLineAction::bad_option:
        std::fprintf(stderr, "%s: unknown option %s\n", argv[0], check.option.c_str());
        std::fputs(usage_text(), stderr);
        return 2;
    case CommandLineAction::run:
        break;
    }
    // setenv must run before QApplication below, because the platform and display are read when
    // the toolkit starts.
    WindowOptions options = parse_window_options(args);
    if (!options.display.empty()) {
        // The display must be chosen before the toolkit starts.
        setenv("DISPLAY", options.display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    QApplication application(argc, argv);
    // Program is built only after the QApplication, since its window is a widget.
    Program program(args);
    if (int status = program.start(); status != 0) return status;

    // SIGTERM and SIGINT close the window as the user would, through a self-pipe.
    if (pipe(signal_pipe) == 0) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    // The notifier fires on the event loop once on_signal has written a byte to the pipe.
    QSocketNotifier signals(signal_pipe[0], QSocketNotifier::Read);
    // Program::close runs at most once, so a signal arriving after the window was closed only
    // quits the loop.
    auto close_and_quit = [&program] {
        program.close();
        QCoreApplication::quit();
    };
    QObject::connect(&signals, &QSocketNotifier::activated, [close_and_quit] {
        char byte;
        [[maybe_unused]] auto n = read(signal_pipe[0], &byte, 1);
        close_and_quit();
    });
    // This replaces the on_close that start set, so a close from the window also ends
    // application.exec().
    program.window().on_close = close_and_quit;
    application.exec();
    return 0;
}

} // namespace quavern::ui
