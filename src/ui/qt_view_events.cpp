// Wiring: every user action on the main window becomes a UiEvent for the handlers.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>

#include "channel_window.h"
#include "main_window.h"
#include "message_window.h"
#include "qt_view.h"
#include "ui_dl_about.h"
#include "ui_dl_user.h"
#include "widget_tables.h"

// The pictures live in a static library: their registration must be asked for by name.
static void load_pictures() {
    // Resources in a static library are not registered on their own; this must run before any
    // ":/pic_pix/" icon is loaded.
    Q_INIT_RESOURCE(pic_pix);
}

namespace quavern::ui {

namespace {

std::string name_of(const QObject* o) {
    return o->objectName().toStdString();
}

// Row of the item under the pointer among the visible rows, -1 below the last one.
int visible_row(QTreeWidget* list, QTreeWidgetItem* item) {
    // No item under the pointer also gives -1.
    if (!item) return -1;
    int row = 0;
    // itemBelow walks only visible rows and skips children of collapsed items. With A expanded
    // over child B and then C, C is row 2; with A collapsed, C is row 1.
    for (QTreeWidgetItem* at = list->topLevelItem(0); at; at = list->itemBelow(at), ++row)
        if (at == item) return row;
    return -1;
}

} // namespace

// build_popup_menus runs before wire_main_window, because its menus are children of window_ and
// only then are found and connected by findChildren.
QtView::QtView(MainWindow& window) : window_(window) {
    load_pictures();
    auto* user = new QDialog(&window_);
    Ui::dl_user user_ui;
    user_ui.setupUi(user);
    // OK only hides these dialogs; they stay alive for the next show_window.
    connect(user_ui.bt_user_ok, &QPushButton::clicked, user, &QDialog::close);
    dl_user_ = user;
    auto* about = new QDialog(&window_);
    Ui::dl_about about_ui;
    about_ui.setupUi(about);
    about->setFixedSize(298, 211);
    connect(about_ui.bt_about_ok, &QPushButton::clicked, about, &QDialog::close);
    // The filter turns a release on this label into a Click event and consumes it.
    about_ui.lb_about_url->installEventFilter(this);
    dl_about_ = about;
    build_popup_menus();
    wire_main_window();
}

void QtView::build_popup_menus() {
    for (const PopupMenu& m : popup_menus()) {
        auto* menu = new QMenu(&window_);
        menu->setObjectName(QString::fromUtf8(m.name.data(), qsizetype(m.name.size())));
        for (const MenuItem& i : m.items) {
            // An entry with an empty name is a separator; its label is not used.
            if (i.name.empty()) {
                menu->addSeparator();
                continue;
            }
            QAction* a =
                menu->addAction(QString::fromUtf8(i.label.data(), qsizetype(i.label.size())));
            a->setObjectName(QString::fromUtf8(i.name.data(), qsizetype(i.name.size())));
            a->setCheckable(i.toggle);
        }
    }
}

void QtView::wire_main_window() {
    // Menus: their opening lets handlers set item states, their items are Menu events.
    for (QMenu* menu : window_.findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            send({name_of(menu), UiEvent::MenuOpen});
        });
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->menu()) continue;
            connect(a, &QAction::triggered, this, [this, a] { send({name_of(a), UiEvent::Menu}); });
        }
    }
    for (QAbstractButton* b : window_.findChildren<QAbstractButton*>()) {
        QString name = b->objectName();
        // Only buttons whose top-level window is the main window and whose names start with "bt_"
        // or "of_"; buttons in separate dialog windows are left out.
        if (b->window() != &window_ || !(name.startsWith("bt_") || name.startsWith("of_")))
            continue;
        if (b->isCheckable()) {
            // A checkable button reports its new state in value, 1 for on and 0 for off.
            connect(b, &QAbstractButton::clicked, this, [this, b](bool on) {
                UiEvent e{name_of(b), UiEvent::Click};
                e.value = on ? 1 : 0;
                send(e);
            });
        } else {
            connect(b, &QAbstractButton::clicked, this, [this, b] {
                send({name_of(b), UiEvent::Click});
            });
        }
    }
    // Only line edits named "tx_…" send Activate on Return.
    for (QLineEdit* line : window_.findChildren<QLineEdit*>()) {
        if (line->objectName().startsWith("tx_"))
            connect(line, &QLineEdit::returnPressed, this, [this, line] {
                send({name_of(line), UiEvent::Activate});
            });
    }
    for (QSpinBox* spin : window_.findChildren<QSpinBox*>()) {
        // Sends Change on every value change, programmatic ones included.
        connect(spin, &QSpinBox::valueChanged, this, [this, spin](int v) {
            UiEvent e{name_of(spin), UiEvent::Change};
            e.value = v;
            send(e);
        });
        // Return in the spin box's own line edit sends Activate under the spin box's name.
        if (auto* line = spin->findChild<QLineEdit*>())
            connect(line, &QLineEdit::returnPressed, this, [this, spin] {
                send({name_of(spin), UiEvent::Activate});
            });
    }
    for (QComboBox* combo : window_.findChildren<QComboBox*>()) {
        // activated fires only on a user's choice, so setting the index from code sends nothing.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            UiEvent e{name_of(combo), UiEvent::Change};
            e.value = index;
            send(e);
        });
    }
    if (auto* slider = qobject_cast<QSlider*>(find("sl_player"))) {
        auto value_event = [this, slider](UiEvent::Kind kind) {
            UiEvent e{"sl_player", kind};
            e.value = slider->value();
            send(e);
        };
        // Each event carries the slider's current value; Change also fires while the slider is
        // dragged.
        connect(slider, &QSlider::sliderPressed, this, [=] { value_event(UiEvent::Press); });
        connect(slider, &QSlider::valueChanged, this, [=] { value_event(UiEvent::Change); });
        connect(slider, &QSlider::sliderReleased, this, [=] { value_event(UiEvent::Release); });
    }
    if (auto* gauge = qobject_cast<QWidget*>(find("pr_player"))) gauge->installEventFilter(this);

    // list_facts drives each list: tree marking, column widths, icons and header behaviour. Names
    // it lists that are not found are skipped.
    for (const ListFacts& facts : list_facts()) {
        QTreeWidget* list = list_widget(facts.name);
        if (!list) continue;
        if (facts.tree) trees_.insert(list);
        for (int c = 0; c < int(facts.columns.size()); ++c)
            list->setColumnWidth(c, facts.columns[c].width);
        for (std::string_view picture : facts.pictures)
            pictures_[list].push_back(
                QIcon(QStringLiteral(":/pic_pix/%1.png")
                          .arg(QString::fromUtf8(picture.data(), qsizetype(picture.size())))));
        list->header()->setSectionsClickable(true);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(facts.name_column, QHeaderView::Stretch);
        // facts is captured by reference, so the table from list_facts must outlive the
        // connection.
        connect(list->header(), &QHeaderView::sectionClicked, this, [this, &facts](int section) {
            // Sections without a column entry, or with an empty header_button, send nothing.
            if (section < 0 || section >= int(facts.columns.size())) return;
            std::string_view button = facts.columns[section].header_button;
            if (!button.empty()) send({std::string(button), UiEvent::Click});
        });
        list->setExpandsOnDoubleClick(false); // the library's handler opens and closes
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this); // its keys
    }
    if (auto* console = qobject_cast<QPlainTextEdit*>(find("mt_status")))
        console->viewport()->installEventFilter(this);
    if (auto* input = qobject_cast<QLineEdit*>(find("mt_status_input"))) {
        connect(input, &QLineEdit::returnPressed, this, [this] {
            send({"mt_status_input", UiEvent::Activate});
        });
        input->installEventFilter(this);
    }
}

// Mouse events fall through to the widget checks below, key presses go to input_key, and
// everything else goes on unfiltered.
bool QtView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        break;
    case QEvent::KeyPress:
        return input_key(watched, event);
    default:
        return false;
    }
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // Pointer filters were put on viewports, so a list or area is found through the viewport's
    // parent; the list itself only gets keys.
    if (auto* list = qobject_cast<QTreeWidget*>(w->parentWidget()); list && w == list->viewport())
        return list_pointer(list, event);
    if (auto* area = qobject_cast<QPlainTextEdit*>(w->parentWidget());
        area && w == area->viewport())
        return area_pointer(area, event);
    if (qobject_cast<QProgressBar*>(w)) return gauge_pointer(w, event);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // Ctrl + click on an address in a message window's input line.
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* window = qobject_cast<MessageWindow*>(line->window());
        if (window && event->type() == QEvent::MouseButtonPress &&
            mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            UiEvent e{"mt_msg_input", UiEvent::CtrlClick, window->id()};
            QString text = line->text();
            e.text = text.toStdString();
            // value is the UTF-8 byte offset of the click. In "héllo", a click after "é" gives
            // left(2) = "hé", which is 3 bytes.
            e.value =
                int(text.left(line->cursorPositionAt(mouse->position().toPoint())).toUtf8().size());
            send(e);
        }
        // Never consumed, so the click still places the cursor.
        return false;
    }
    if (w->objectName() == "lb_about_url" && event->type() == QEvent::MouseButtonRelease) {
        send({"lb_about_url", UiEvent::Click});
        return true;
    }
    return false;
}

bool QtView::list_pointer(QTreeWidget* list, QEvent* event) {
    // Only presses and double clicks count, and false is returned so the list still selects the
    // row.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    list_gesture(list, list->itemAt(mouse->position().toPoint()),
                 mouse->button() == Qt::RightButton ? 2 : 1,
                 event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
    return false;
}

// The keyboard's share of the list gestures: Return acts on the current row as a double click
// does, the menu key and Shift+F10 open the row's pop-up menu as a right click does.
bool QtView::list_key(QTreeWidget* list, QKeyEvent* key) {
    bool activate = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    bool menu = key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    if (!activate && !menu) return false;
    QTreeWidgetItem* item = list->currentItem();
    // Return with no current row is left to the list; a menu key still sends a gesture, with row
    // -1.
    if (activate && !item) return false;
    // A menu opened from the keyboard shows at the row, not where the pointer happens to be.
    QRect row = item ? list->visualItemRect(item) : QRect();
    // The menu shows under the row's bottom-left corner, or at the viewport's corner when there is
    // no current row.
    keyboard_popup_ = list->viewport()->mapToGlobal(item ? row.bottomLeft() : QPoint(0, 0));
    // Return is sent as a left double click and the menu keys as a single right click.
    list_gesture(list, item, menu ? 2 : 1, menu ? 1 : 2);
    keyboard_popup_.reset(); // the handler may not have opened a menu
    return true;
}

void QtView::list_gesture(QTreeWidget* list, QTreeWidgetItem* item, int button, int clicks) {
    // For trees, row is the visible row and value is the item id, 0 for none. For flat lists, row
    // is the top-level index, or -1, and value is the channel id when the list sits in a channel
    // window.
    bool tree = trees_.count(list) != 0;
    UiEvent e{name_of(list), UiEvent::Gesture};
    e.button = button;
    e.clicks = clicks;
    if (tree) {
        e.row = visible_row(list, item);
        e.value = item ? item->data(0, Qt::UserRole).toInt() : 0;
    } else {
        e.row = item ? list->indexOfTopLevelItem(item) : -1;
        if (auto* channel = qobject_cast<ChannelWindow*>(list->window())) e.value = channel->id();
    }
    // A right click makes the row current, so a menu for it acts on that row.
    if (e.button == 2 && item) list->setCurrentItem(item);
    send(e);
}

bool QtView::area_pointer(QPlainTextEdit* area, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* window = qobject_cast<MessageWindow*>(area->window());
    auto* channel = qobject_cast<ChannelWindow*>(area->window());
    auto* talk = qobject_cast<TalkWindow*>(area->window());
    // The console has no window id and sends -1.
    int slot = talk ? talk->id() : -1;
    std::string widget = window ? "mt_msg" : channel ? "mt_channel" : "mt_status";
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
        (mouse->modifiers() & Qt::ControlModifier)) {
        UiEvent e{widget, UiEvent::CtrlClick, slot};
        QString text = area->toPlainText();
        int at = area->cursorForPosition(mouse->position().toPoint()).position();
        e.text = text.toStdString();
        // The same UTF-8 byte offset as for the input line's Ctrl+click.
        e.value = int(text.left(at).toUtf8().size());
        send(e);
        // Not consumed, so the click also moves the text cursor.
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        UiEvent e{widget, UiEvent::Gesture, slot};
        e.button = 2;
        send(e);
        return true; // no built-in context menu
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // A selection is copied as soon as the button comes up.
        QTextCursor cursor = area->textCursor();
        if (cursor.hasSelection()) {
            // selectedText separates paragraphs with U+2029; these become newlines for the
            // clipboard.
            QString selected = cursor.selectedText().replace(QChar::ParagraphSeparator, '\n');
            set_clipboard(selected.toStdString());
            // The selection is cleared once copied.
            cursor.clearSelection();
            area->setTextCursor(cursor);
        }
    }
    return false;
}

bool QtView::gauge_pointer(QWidget* gauge, QEvent* event) {
    auto* bar = static_cast<QProgressBar*>(gauge);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A move counts only while the left button is held, which makes it a drag.
    if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) return false;
    if (event->type() != QEvent::MouseMove && mouse->button() != Qt::LeftButton) return false;
    // The pointer's share of the width, clamped to 0..1; max(1, …) keeps a zero width from
    // dividing by zero. At x 50 of 200 with range 0..1000, the share is 0.25 and value is 250.
    double x = std::clamp(mouse->position().x() / std::max(1, bar->width()), 0.0, 1.0);
    UiEvent e{"pr_player", event->type() == QEvent::MouseButtonRelease ? UiEvent::Release
                           : event->type() == QEvent::MouseMove        ? UiEvent::Change
                                                                       : UiEvent::Press};
    e.value = bar->minimum() + int(x * (bar->maximum() - bar->minimum()));
    send(e);
    // Always consumed, so the bar does no handling of its own.
    return true;
}

bool QtView::input_key(QObject* watched, QEvent* event) {
    if (auto* list = qobject_cast<QTreeWidget*>(watched))
        return list_key(list, static_cast<QKeyEvent*>(event));
    auto* line = qobject_cast<QLineEdit*>(watched);
    if (!line) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Up and Down are taken; every other key goes on to the line edit.
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
    auto* talk = qobject_cast<TalkWindow*>(line->window());
    // The event's name follows the window type, and the console line sends id -1.
    UiEvent e{qobject_cast<ChannelWindow*>(talk)   ? "mt_channel_input"
              : qobject_cast<MessageWindow*>(talk) ? "mt_msg_input"
                                                   : "mt_status_input",
              UiEvent::Key, talk ? talk->id() : -1};
    // key_up and key_down tell the handler which way to step.
    e.value = key->key() == Qt::Key_Up ? key_up : key_down;
    e.text = line->text().toStdString();
    send(e);
    return true;
}

} // namespace quavern::ui
