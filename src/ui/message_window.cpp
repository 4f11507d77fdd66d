#include "message_window.h"

#include <QCloseEvent>

#include "ui_wn_msg.h"

namespace quavern::ui {

MessageWindow::MessageWindow(QWidget* parent, int slot)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::wn_msg>()), slot_(slot) {
    ui_->setupUi(this);
    // The text above only shows and copies: typing belongs in the input line.
    ui_->mt_msg->setFocusPolicy(Qt::ClickFocus);
    ui_->mt_msg_input->setFocus();
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(grey);
}

MessageWindow::~MessageWindow() = default;

QPlainTextEdit* MessageWindow::output() const {
    return ui_->mt_msg;
}
QLineEdit* MessageWindow::input() const {
    return ui_->mt_msg_input;
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    auto report = on_close; // the receiver may forget this window meanwhile
    if (report) report(slot_);
}

} // namespace quavern::ui
