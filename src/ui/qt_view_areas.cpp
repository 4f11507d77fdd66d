// The console and message-window areas, their input lines and the message windows.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "channel_window.h"
#include "main_window.h"
#include "message_window.h"
#include "qt_view.h"

namespace quavern::ui {

MessageWindow* QtView::message_window(int slot) const {
    auto it = windows_.find(slot);
    return it == windows_.end() ? nullptr : it->second;
}

// Channel areas are offset by channel_area_base: channel_area_base + 3 maps to channel window 3.
// Lower numbers go to message-window slots.
TalkWindow* QtView::talk_window(int area) const {
    if (area >= channel_area_base) return channel_window(area - channel_area_base);
    return message_window(area);
}

// Null when the window for the area is not open, and every caller then does nothing.
QPlainTextEdit* QtView::area_widget(int area) {
    if (area == console_area) return qobject_cast<QPlainTextEdit*>(find("mt_status"));
    TalkWindow* w = talk_window(area);
    return w ? w->output() : nullptr;
}

void QtView::area_append(int area, const std::string& text, std::uint32_t rgb) {
    QPlainTextEdit* edit = area_widget(area);
    if (!edit) return;
    QScrollBar* bar = edit->verticalScrollBar();
    // Follow new text unless the user has scrolled back in an area on screen.
    bool follow = !edit->isVisible() || bar->value() >= bar->maximum();
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(QRgb(rgb)));
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text), format);
    // Scrolled after the insert so the maximum already counts the new text.
    if (follow) bar->setValue(bar->maximum());
}

// Removes at least the requested UTF-8 bytes, up to and including the next newline, and returns
// how many bytes went. Example: text "ab\ncd\n" with bytes 1 finds the newline at 2, so cut is 3,
// "ab\n" is removed and 3 is returned. With no newline after that point, cut is bytes, or the
// whole size when bytes is larger.
std::size_t QtView::area_remove_front(int area, std::size_t bytes) {
    QPlainTextEdit* edit = area_widget(area);
    if (!edit) return 0;
    QString all = edit->toPlainText();
    QByteArray utf8 = all.toUtf8();
    qsizetype end = bytes < std::size_t(utf8.size()) ? utf8.indexOf('\n', qsizetype(bytes)) : -1;
    qsizetype cut = end >= 0 ? end + 1 : std::min<qsizetype>(qsizetype(bytes), utf8.size());
    // The cursor counts UTF-16 units, so the byte cut is turned back into a character count.
    qsizetype chars = QString::fromUtf8(utf8.left(cut)).size();
    QTextCursor cursor(edit->document());
    cursor.setPosition(0);
    cursor.setPosition(int(std::min(chars, all.size())), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return std::size_t(cut);
}

void QtView::area_clear(int area) {
    if (QPlainTextEdit* edit = area_widget(area)) edit->clear();
}

// An existing window is reused: only its title changes and it is shown again. parentless matters
// only when the window is made.
void QtView::open_message_window(int slot, const std::string& title, bool parentless) {
    MessageWindow* w = message_window(slot);
    if (!w) {
        w = new MessageWindow(parentless ? nullptr : &window_, slot);
        // Closing must not delete it while windows_ still holds the pointer; close_message_window
        // erases the entry and then calls dismiss.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        windows_[slot] = w;
        // The output viewport gets Ctrl+click and right-click handling; the input gets Up/Down
        // keys and Ctrl+click.
        w->output()->viewport()->installEventFilter(this);
        w->input()->installEventFilter(this);
        connect(w->input(), &QLineEdit::returnPressed, this, [this, slot] {
            send({"mt_msg_input", UiEvent::Activate, slot});
        });
        w->on_close = [this](int s) {
            send({"wn_msg", UiEvent::Close, s});
            close_message_window(s); // a window nobody tracks goes too
        };
    }
    w->setWindowTitle(QString::fromStdString(title));
    w->show();
}

void QtView::close_message_window(int slot) {
    auto it = windows_.find(slot);
    if (it == windows_.end()) return;
    MessageWindow* w = it->second;
    // Erased before dismiss, so any call for this slot made while dismiss runs finds nothing and
    // returns.
    windows_.erase(it);
    w->dismiss();
}

QLineEdit* QtView::input_widget(int area) {
    if (area == console_area) return qobject_cast<QLineEdit*>(find("mt_status_input"));
    TalkWindow* w = talk_window(area);
    return w ? w->input() : nullptr;
}

std::string QtView::input_text(int area) {
    QLineEdit* line = input_widget(area);
    return line ? line->text().toStdString() : std::string();
}

void QtView::set_input_text(int area, const std::string& text) {
    QLineEdit* line = input_widget(area);
    if (!line) return;
    line->setText(QString::fromStdString(text));
    // Puts the cursor after the text without selecting it.
    line->end(false);
}

} // namespace quavern::ui
