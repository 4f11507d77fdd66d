#include "main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QTimer>

#include "page_keys.h"
#include "ui_wn_base.h"
#include "x11_desktops.h"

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

bool MainWindow::workspaces_offered() {
    return QGuiApplication::platformName() == "xcb";
}

void MainWindow::set_on_all_workspaces(bool on) {
    bool was = all_workspaces_;
    all_workspaces_ = on;
    if (isVisible() && (on || was)) apply_workspaces();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After the toolkit has mapped the window and written its own hints.
    if (all_workspaces_) QTimer::singleShot(0, this, [this] { apply_workspaces(); });
}

void MainWindow::apply_workspaces() {
    // The offscreen platform answers for X11 too, without a connection.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!workspaces_offered() || !x11 || !x11->connection() || !isVisible()) return;
    x11_set_on_all_desktops(x11->connection(), std::uint32_t(winId()), all_workspaces_);
}

} // namespace quavern::ui
