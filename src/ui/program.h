#pragma once
// The running program as main() starts it: the command line, the window over a fresh App,
// the pump fed by a 100 ms timer and the sockets' input notifications, and the orderly close
// that saves everything. Tests start it in-process and drive it through its window.
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/clock.h"
#include "main_window.h"
#include "qt_view.h"
#include "window_options.h"

namespace quavern::ui {

enum class CommandLineAction { run, help, version, bad_option };
struct CommandLineCheck {
    CommandLineAction action = CommandLineAction::run;
    std::string option; // the offending argument for bad_option
};
// --help and --version, or the first option that is neither a window option nor the
// program's own; args are without the program name.
CommandLineCheck check_command_line(const std::vector<std::string>& args);

class Program {
  public:
    // The QApplication must exist; options come from the same args.
    explicit Program(std::vector<std::string> args);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up up to the running pump: 0, or the exit status when it cannot go on.
    int start();
    // Closes the window as the user would (cancel, disconnect, save); once only.
    void close();

    MainWindow& window() { return window_; }
    App& app() { return app_; }

  private:
    std::vector<std::string> args_;
    WindowOptions options_;
    MainWindow window_;
    QtView view_{window_};
    SystemClock clock_;
    App app_{view_, clock_};
    QTimer timer_;
};

// main(): answers --help and --version, refuses unknown options (status 2), otherwise runs
// the program until its window closes (status 0); SIGTERM and SIGINT close the window.
int run_program(int argc, char** argv);

} // namespace quavern::ui
