// The ask dialog, message boxes, other windows, pop-up menus, the file selector, the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include "core/dialogs.h"
#include "main_window.h"
#include "prefs_window.h"
#include "qt_view.h"
#include "ui_dl_imsg.h"

namespace quavern::ui {

namespace {

QRect qrect(const Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// Falls back to the primary screen when the window has none yet. It moves only when keep_on_screen
// changed the position, and the size is never changed.
void place_on_screen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QRect now = window->frameGeometry();
    Rect moved = keep_on_screen({now.x(), now.y(), now.width(), now.height()},
                                {area.x(), area.y(), area.width(), area.height()});
    if (moved.x != now.x() || moved.y != now.y()) window->move(moved.x, moved.y);
}

} // namespace

// An empty name gives no parent and "wn_base" gives the main window. A name that is unknown or not
// a top-level window also falls back to the main window.
QWidget* QtView::window_widget(const std::string& name) {
    if (name.empty()) return nullptr;
    if (name == "wn_base") return &window_;
    auto* w = qobject_cast<QWidget*>(find(name));
    return w && w->isWindow() ? w : &window_;
}

AskAnswer QtView::ask_dialog(const AskRequest& r) {
    if (ask_window_) return {}; // one at a time: callers take -1 as Cancel
    QPoint pointer = QCursor::pos();
    // The layout is worked out from the pointer position, so the dialog opens near the pointer.
    AskLayout layout = ask_layout(r, pointer.x(), pointer.y());
    QWidget* parent = window_widget(r.parent);
    // On the stack: it is destroyed when the function returns, which is why ask_window_ is reset
    // after exec.
    QDialog dialog(parent);
    ask_window_ = &dialog;
    dialog.setObjectName("dl_ask");
    dialog.setWindowTitle(QString::fromStdString(r.title));
    dialog.setFixedSize(layout.window.width, layout.window.height);
    dialog.move(layout.window.x, layout.window.y);
    if (r.message) {
        auto* label = new QLabel(QString::fromStdString(*r.message), &dialog);
        label->setObjectName("lb_ask");
        label->setGeometry(qrect(layout.message));
    }
    QLineEdit* field = nullptr;
    if (r.text) {
        field = new QLineEdit(QString::fromStdString(*r.text), &dialog);
        field->setObjectName("tx_ask");
        field->setGeometry(qrect(layout.field));
        if (r.secret) field->setEchoMode(QLineEdit::Password);
        field->selectAll();
    }
    // The default answer when the dialog is closed without a button: -1 and the starting text.
    AskAnswer answer{-1, r.text.value_or("")};
    auto press = [&](int button) {
        answer.button = button;
        // Text is empty when the request had no field.
        answer.text = field ? field->text().toStdString() : std::string();
        dialog.accept();
    };
    // A missing label skips its button but keeps the index, so answer.button stays 0, 1 or 2 for
    // the same slot in layout.buttons.
    const std::optional<std::string>* labels[3] = {&r.button1, &r.button2, &r.button3};
    for (int i = 0; i < 3; ++i) {
        if (!*labels[i]) continue;
        auto* button = new QPushButton(QString::fromStdString(**labels[i]), &dialog);
        button->setObjectName(QStringLiteral("bt_ask%1").arg(i + 1));
        button->setGeometry(qrect(layout.buttons[i]));
        // Return presses the focused button, and the first one from the field or at the start.
        button->setAutoDefault(true);
        if (i == 0) button->setDefault(true);
        // press is captured by reference; that holds because every click is handled inside exec,
        // before the function returns.
        connect(button, &QPushButton::clicked, &dialog, [&press, i] { press(i); });
    }
    place_on_screen(&dialog);
    dialog.exec(); // timers, and so the pump, keep running meanwhile
    ask_window_ = nullptr;
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
    return answer;
}

bool QtView::modal_open() {
    return QApplication::activeModalWidget() != nullptr;
}

void QtView::message_box(const std::string& parent, const std::string& text) {
    // Not modal and not waited for: the box deletes itself when closed, and an empty parent means
    // the main window.
    auto* box = new QDialog(window_widget(parent.empty() ? "wn_base" : parent));
    Ui::dl_imsg ui;
    ui.setupUi(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    ui.lb_imsg->setText(QString::fromStdString(text));
    connect(ui.bt_imsg, &QPushButton::clicked, box, &QDialog::close);
    box->show();
    box->raise();
    // Placed after show, once the window has its frame geometry.
    place_on_screen(box);
}

void QtView::show_window(std::string_view name) {
    // The preferences window is built on its first show; its events go through send like all
    // others.
    if (name == "dl_prefs" && !find(name))
        make_prefs_window(&window_, [this](UiEvent e) { send(std::move(e)); });
    // The two dialogs made in the constructor are reached through their pointers, not by name.
    QWidget* w = name == "dl_about"  ? dl_about_
                 : name == "dl_user" ? dl_user_
                                     : qobject_cast<QWidget*>(find(name));
    if (!w || !w->isWindow()) return;
    w->show();
    w->raise();
    place_on_screen(w);
}

void QtView::close_window(std::string_view name) {
    auto* w = qobject_cast<QWidget*>(find(name));
    if (w && w->isWindow()) w->close();
}

void QtView::destroy_window(std::string_view name) {
    auto* w = qobject_cast<QWidget*>(find(name));
    // The main window is never destroyed, and neither is anything that is not a top-level window.
    if (!w || !w->isWindow() || w == &window_) return;
    // Its own button may be calling: it goes once that call is over, out of reach by name.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
    // The whole cache is dropped, not just this window's entry, so lookups by name start afresh.
    names_.clear();
}

void QtView::set_in_front(bool on) {
    bool shown = window_.isVisible();
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) window_.show(); // a change of flags hides the window
}

void QtView::set_on_all_workspaces(bool on) {
    window_.set_on_all_workspaces(on);
}

void QtView::popup_menu(std::string_view name) {
    // A position left by list_key is used once; otherwise the menu opens at the pointer.
    QPoint at = keyboard_popup_ ? *keyboard_popup_ : QCursor::pos();
    keyboard_popup_.reset();
    if (auto* menu = qobject_cast<QMenu*>(find(name))) menu->popup(at);
}

std::string QtView::select_file(const FileRequest& r) {
    QFileDialog dialog(&window_, QString::fromStdString(r.title),
                       QString::fromStdString(r.directory), QString::fromStdString(r.pattern));
    dialog.setObjectName("dl_file");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(r.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // After the accept mode, which would put back the toolkit's own "Open"/"Save".
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(r.accept_button));
    dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(r.cancel_button));
    // An empty string means the dialog was cancelled or nothing was chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

void QtView::set_clipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

} // namespace quavern::ui
