#include "talk_window.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace quavern::ui {

TalkWindow::TalkWindow(QWidget* parent, int id) : QWidget(parent, Qt::Window), id_(id) {}

void TalkWindow::take_parts(QPlainTextEdit* output, QLineEdit* input) {
    output_ = output;
    input_ = input;
    // The text only shows and copies: typing belongs in the input line.
    output->setFocusPolicy(Qt::ClickFocus);
    input->setFocus();
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(grey);
}

void TalkWindow::dismiss() {
    on_close = nullptr;
    hide();
    deleteLater();
}

void TalkWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    auto report = on_close; // the receiver may forget this window meanwhile
    if (report) report(id_);
}

} // namespace quavern::ui
