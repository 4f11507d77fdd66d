#pragma once
// One QApplication per GUI test program, and a main window over a fresh App.
#include <QApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "main_window.h"
#include "qt_view.h"
#include "support/fixture.h"
#include "transfer/transfers.h"

namespace quavern::test {

inline QApplication& gui_app() {
    static int argc = 1;
    static char name[] = "quavern-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own exit-time clean-up must not race a static application object.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The real window and view over an App with a manual clock and a temporary HOME.
struct GuiFixture {
    struct Started {
        Started() { gui_app(); }
    } started; // before any widget
    GuiFixture() {
        setenv("HOME", home.str().c_str(), 1);
        app.home_dir = home.str();
        view.attach(app);
    }
    TempDir home;
    ui::MainWindow window;
    ui::QtView view{window};
    ManualClock clock;
    App app{view, clock};
};

// The texts of one column of a list's top-level rows, top to bottom.
inline std::vector<std::string> column_texts(QTreeWidget* list, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.push_back(list->topLevelItem(i)->text(column).toStdString());
    return texts;
}

// Runs the transfers, letting the window draw in between, until the record is Done or a
// generous bound passes; then one more round so the row shows the final state.
inline void run_transfer_until_done(App& app, const TransferRecord& t) {
    for (int i = 0; i < 10000 && t.state != TransferState::done; ++i) {
        run_transfers(app, true);
        QApplication::processEvents();
        ::usleep(1000);
    }
    run_transfers(app, true);
    QApplication::processEvents();
}

} // namespace quavern::test
