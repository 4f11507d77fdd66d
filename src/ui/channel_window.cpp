#include "channel_window.h"

#include <QCloseEvent>
#include <QHeaderView>

#include "ui_wn_channel.h"

namespace quavern::ui {

ChannelWindow::ChannelWindow(QWidget* parent, int id)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::wn_channel>()), id_(id) {
    ui_->setupUi(this);
    // Typing belongs in the input line; the text and the topic only show and copy.
    ui_->mt_channel->setFocusPolicy(Qt::ClickFocus);
    ui_->tx_channel_topic->setFocusPolicy(Qt::ClickFocus);
    QTreeWidget* list = ui_->ls_channel_users;
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 40);
    list->header()->setStretchLastSection(true);
    list->setExpandsOnDoubleClick(false);
    ui_->mt_channel_input->setFocus();
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(grey);
}

ChannelWindow::~ChannelWindow() = default;

QPlainTextEdit* ChannelWindow::output() const {
    return ui_->mt_channel;
}
QLineEdit* ChannelWindow::input() const {
    return ui_->mt_channel_input;
}
QTreeWidget* ChannelWindow::members() const {
    return ui_->ls_channel_users;
}

void ChannelWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    auto report = on_close; // the receiver may forget this window meanwhile
    if (report) report(id_);
}

} // namespace quavern::ui
