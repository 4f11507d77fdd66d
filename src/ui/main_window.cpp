#include "main_window.h"

#include <QCloseEvent>

#include "page_keys.h"
#include "ui_wn_base.h"

namespace quavern::ui {

MainWindow::MainWindow() : ui_(std::make_unique<Ui::wn_base>()) {
    ui_->setupUi(this);
    // The menu bar's buttons carry their own instance names.
    ui_->mn_file->menuAction()->setObjectName("bt_mn_file");
    ui_->mn_view->menuAction()->setObjectName("bt_mn_view");
    ui_->mn_actions->menuAction()->setObjectName("bt_mn_actions");
    ui_->mn_help->menuAction()->setObjectName("bt_mn_help");
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(grey);
    add_page_keys(ui_->pg_base);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    if (on_close) on_close();
    event->accept();
}

} // namespace quavern::ui
