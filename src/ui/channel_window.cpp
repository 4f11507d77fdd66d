/*
 * Builds a channel's window from its generated form, hands its talk view and input line to
 * TalkWindow, and sets up the members list; members() gives that list to callers.
 */
#include "channel_window.h"

#include <QHeaderView>

#include "ui_wn_channel.h"

namespace quavern::ui {

ChannelWindow::ChannelWindow(QWidget* parent, int id)
    : TalkWindow(parent, id), ui_(std::make_unique<Ui::wn_channel>()) {
    ui_->setupUi(this);
    take_parts(ui_->mt_channel, ui_->mt_channel_input);
    // The topic too only shows and copies.
    ui_->tx_channel_topic->setFocusPolicy(Qt::ClickFocus);
    QTreeWidget* list = ui_->ls_channel_users;
    // The name column is 100 px and the second 40 px, and the last column stretches to fill the
    // list's width.
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 40);
    list->header()->setStretchLastSection(true);
    // A double click on a member then stays free for other handlers instead of expanding the row.
    list->setExpandsOnDoubleClick(false);
}

ChannelWindow::~ChannelWindow() = default;

QTreeWidget* ChannelWindow::members() const {
    return ui_->ls_channel_users;
}

} // namespace quavern::ui
