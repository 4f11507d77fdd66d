// Channel windows: made on demand, found by id, their widgets by "<name>:<id>".
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "channel_window.h"
#include "main_window.h"
#include "qt_view.h"

namespace quavern::ui {

ChannelWindow* QtView::channel_window(int id) const {
    auto it = channel_windows_.find(id);
    return it == channel_windows_.end() ? nullptr : it->second;
}

// rfind takes the last colon, so the child name may contain colons. "ls_channel_users:3" gives
// channel 3 and child "ls_channel_users".
QObject* QtView::find_in_channel(std::string_view name) {
    std::size_t colon = name.rfind(':');
    std::string id(name.substr(colon + 1));
    ChannelWindow* w = channel_window(std::atoi(id.c_str()));
    if (!w) return nullptr;
    std::string_view child = name.substr(0, colon);
    return w->findChild<QObject*>(QString::fromUtf8(child.data(), qsizetype(child.size())));
}

// Unlike a message window, a channel window is always raised, activated and given input focus,
// even when it already exists.
void QtView::open_channel_window(int id, const std::string& title) {
    ChannelWindow* w = channel_window(id);
    if (!w) {
        w = new ChannelWindow(&window_, id);
        channel_windows_[id] = w;
        w->output()->viewport()->installEventFilter(this);
        w->input()->installEventFilter(this);
        // The members list's viewport gets pointer gestures; the list itself gets Return and menu
        // keys.
        w->members()->viewport()->installEventFilter(this);
        w->members()->installEventFilter(this);
        connect(w->input(), &QLineEdit::returnPressed, this, [this, id] {
            send({"mt_channel_input", UiEvent::Activate, id});
        });
        w->on_close = [this](int closed) {
            send({"wn_channel", UiEvent::Close, closed});
            close_channel_window(closed); // a window nobody tracks goes too
        };
    }
    w->setWindowTitle(QString::fromStdString(title));
    w->show();
    w->raise();
    w->activateWindow();
    w->input()->setFocus();
}

void QtView::close_channel_window(int id) {
    auto it = channel_windows_.find(id);
    if (it == channel_windows_.end()) return;
    ChannelWindow* w = it->second;
    // Erased before dismiss, so a call for this id made while dismiss runs finds nothing.
    channel_windows_.erase(it);
    w->dismiss();
}

} // namespace quavern::ui
