/*
 * Builds a private conversation's window from its form and gives its talk view and input line to
 * TalkWindow.
 */
#include "message_window.h"

#include "ui_wn_msg.h"

namespace quavern::ui {

MessageWindow::MessageWindow(QWidget* parent, int slot)
    : TalkWindow(parent, slot), ui_(std::make_unique<Ui::wn_msg>()) {
    ui_->setupUi(this);
    take_parts(ui_->mt_msg, ui_->mt_msg_input);
}

MessageWindow::~MessageWindow() = default;

} // namespace quavern::ui
