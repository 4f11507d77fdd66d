/*
 * Implements QtView, the App's view onto the Qt widgets. Each call names a widget by object name,
 * find resolves and caches it, and each setter or getter acts by the widget's type, most setters
 * blocking signals so that only the user's changes become events sent to the App. Flat lists
 * address rows by index, while trees address items by ids that QtView hands out, keeps in items_
 * and stores in each item's first-column user data. The App's pump is driven through on_input,
 * which socket notifiers and wake_pump call from the Qt event loop.
 */
#include "qt_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "core/app.h"
#include "main_window.h"
#include "message_window.h"

namespace quavern::ui {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
// The view is not null-terminated, so its data and size are passed explicitly.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A new row takes all its tab-separated columns at once, cheaper than setting them one by one.
QTreeWidgetItem* new_row_item(const std::string& text) {
    // For example, "a\tb" gives a two-column row, and text with no tab gives one column.
    return new QTreeWidgetItem(q(text).split('\t'));
}

} // namespace

// Only notifiers still armed are here; disarm has already removed its own and left them to
// deleteLater.
QtView::~QtView() {
    for (auto* notifiers : {&notifiers_, &write_notifiers_})
        for (auto& [fd, notifier] : *notifiers)
            delete notifier;
}

// Events arriving before a view is attached to an App are dropped.
void QtView::send(UiEvent event) {
    if (app_) handle_event(*app_, event);
}

QObject* QtView::find(std::string_view name) {
    // A channel window's widget: not kept, as a window of the same id may come and go.
    if (name.find(':') != std::string_view::npos) return find_in_channel(name);
    std::string key(name);
    auto it = names_.find(key);
    // A cached entry whose pointer reads as null falls through to a fresh search.
    if (it != names_.end() && it->second) return it->second;
    // The search covers all of the window's descendants by object name, then the window itself.
    QObject* found = window_.findChild<QObject*>(q(name));
    if (!found && window_.objectName() == q(name)) found = &window_;
    // Only hits are cached, so a name that is not yet present is searched again on each call.
    if (found) names_[key] = found;
    return found;
}

QTreeWidget* QtView::list_widget(std::string_view name) {
    return qobject_cast<QTreeWidget*>(find(name));
}

// The first type that matches wins. A missing widget leaves o null, every cast fails and nothing
// changes. A spin box takes the leading number, so "12abc" sets 12 and non-numeric text sets 0.
void QtView::set_text(std::string_view widget, const std::string& text) {
    QObject* o = find(widget);
    QSignalBlocker block(o);
    if (auto* w = qobject_cast<QLabel*>(o))
        w->setText(q(text));
    else if (auto* w = qobject_cast<QLineEdit*>(o))
        w->setText(q(text));
    else if (auto* w = qobject_cast<QPlainTextEdit*>(o))
        w->setPlainText(q(text));
    else if (auto* w = qobject_cast<QSpinBox*>(o))
        w->setValue(std::atoi(text.c_str()));
    else if (auto* w = qobject_cast<QComboBox*>(o))
        w->setCurrentText(q(text));
    else if (auto* w = qobject_cast<QAbstractButton*>(o))
        w->setText(q(text));
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(q(text));
    else if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
        w->setWindowTitle(q(text));
}

// Returns "" for a missing widget. A spin box reports its number without prefix or suffix, and any
// other widget falls back to its window title.
std::string QtView::text(std::string_view widget) {
    QObject* o = find(widget);
    QString t;
    if (auto* w = qobject_cast<QLabel*>(o))
        t = w->text();
    else if (auto* w = qobject_cast<QLineEdit*>(o))
        t = w->text();
    else if (auto* w = qobject_cast<QPlainTextEdit*>(o))
        t = w->toPlainText();
    else if (auto* w = qobject_cast<QSpinBox*>(o))
        t = w->cleanText();
    else if (auto* w = qobject_cast<QComboBox*>(o))
        t = w->currentText();
    else if (auto* w = qobject_cast<QAbstractButton*>(o))
        t = w->text();
    else if (auto* a = qobject_cast<QAction*>(o))
        t = a->text();
    else if (auto* w = qobject_cast<QWidget*>(o))
        t = w->windowTitle();
    return t.toStdString();
}

void QtView::set_value(std::string_view widget, int value) {
    QObject* o = find(widget);
    QSignalBlocker block(o); // only the user's changes become events
    if (auto* w = qobject_cast<QSpinBox*>(o))
        w->setValue(value);
    else if (auto* w = qobject_cast<QAbstractSlider*>(o))
        w->setValue(value);
    else if (auto* w = qobject_cast<QProgressBar*>(o))
        w->setValue(value);
    else if (auto* w = qobject_cast<QComboBox*>(o))
        w->setCurrentIndex(value);
    else if (auto* w = qobject_cast<QAbstractButton*>(o))
        w->setChecked(value != 0);
    else if (auto* w = qobject_cast<QTabWidget*>(o))
        w->setCurrentIndex(value);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setChecked(value != 0);
}

// A missing or unsupported widget reads as 0, the same as a real zero.
int QtView::value(std::string_view widget) {
    QObject* o = find(widget);
    if (auto* w = qobject_cast<QSpinBox*>(o)) return w->value();
    if (auto* w = qobject_cast<QAbstractSlider*>(o)) return w->value();
    if (auto* w = qobject_cast<QProgressBar*>(o)) return w->value();
    if (auto* w = qobject_cast<QComboBox*>(o)) return w->currentIndex();
    if (auto* w = qobject_cast<QAbstractButton*>(o)) return w->isChecked() ? 1 : 0;
    if (auto* w = qobject_cast<QTabWidget*>(o)) return w->currentIndex();
    if (auto* a = qobject_cast<QAction*>(o)) return a->isChecked() ? 1 : 0;
    return 0;
}

// Signals are not blocked here because enabling alone changes no value.
void QtView::set_enabled(std::string_view widget, bool enabled) {
    QObject* o = find(widget);
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setEnabled(enabled);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(enabled);
}

void QtView::set_checked(std::string_view widget, bool checked) {
    QObject* o = find(widget);
    QSignalBlocker block(o);
    if (auto* a = qobject_cast<QAction*>(o))
        a->setChecked(checked);
    else if (auto* w = qobject_cast<QAbstractButton*>(o))
        w->setChecked(checked);
}

// Signals stay blocked because lowering the maximum can clamp the current value and emit a change.
void QtView::set_maximum(std::string_view widget, int maximum) {
    QObject* o = find(widget);
    QSignalBlocker block(o);
    if (auto* w = qobject_cast<QSpinBox*>(o))
        w->setMaximum(maximum);
    else if (auto* w = qobject_cast<QAbstractSlider*>(o))
        w->setMaximum(maximum);
    else if (auto* w = qobject_cast<QProgressBar*>(o))
        w->setMaximum(maximum);
}

// Vertical centring always holds; only the horizontal alignment switches.
void QtView::set_centred(std::string_view widget, bool centred) {
    if (auto* w = qobject_cast<QLabel*>(find(widget)))
        w->setAlignment(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
}

// The column count is the larger of the old and new counts, so surplus old columns are emptied.
// For example, a 3-column row given "a\tb" becomes "a", "b", "".
void QtView::fill_row(QTreeWidgetItem* item, const std::string& text) {
    QStringList columns = q(text).split('\t');
    int count = std::max(item->columnCount(), int(columns.size()));
    for (int c = 0; c < count; ++c)
        item->setText(c, c < columns.size() ? columns[c] : QString());
}

// Lists carry no ids, so nothing in items_ needs forgetting here.
void QtView::list_clear(std::string_view list) {
    if (auto* w = list_widget(list)) w->clear();
}

// An out-of-range row appends instead; for example, row -1 in a 4-row list inserts at 4.
void QtView::list_insert(std::string_view list, int row, const std::string& text) {
    QTreeWidget* w = list_widget(list);
    if (!w) return;
    if (row < 0 || row > w->topLevelItemCount()) row = w->topLevelItemCount();
    w->insertTopLevelItem(row, new_row_item(text));
}

void QtView::list_append(std::string_view list, const std::vector<std::string>& rows) {
    QTreeWidget* w = list_widget(list);
    if (!w) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const std::string& row : rows)
        items << new_row_item(row);
    w->addTopLevelItems(items); // one insertion for the model and the view
}

// Out-of-range rows are ignored rather than clamped.
void QtView::list_replace(std::string_view list, int row, const std::string& text) {
    QTreeWidget* w = list_widget(list);
    if (!w || row < 0 || row >= w->topLevelItemCount()) return;
    fill_row(w->topLevelItem(row), text);
}

// The row is detached from the list and then freed.
void QtView::list_remove(std::string_view list, int row) {
    QTreeWidget* w = list_widget(list);
    if (!w || row < 0 || row >= w->topLevelItemCount()) return;
    delete w->takeTopLevelItem(row);
}

// An out-of-range row clears the selection. Blocked signals keep this change from reporting itself
// as a user selection.
void QtView::list_select(std::string_view list, int row) {
    QTreeWidget* w = list_widget(list);
    if (!w) return;
    QSignalBlocker block(w);
    if (row < 0 || row >= w->topLevelItemCount()) {
        w->clearSelection();
        return;
    }
    QTreeWidgetItem* item = w->topLevelItem(row);
    w->setCurrentItem(item);
    w->scrollToItem(item);
}

int QtView::list_count(std::string_view list) {
    QTreeWidget* w = list_widget(list);
    return w ? w->topLevelItemCount() : 0;
}

// Returns null for an id that was never given out or has been forgotten.
QTreeWidgetItem* QtView::tree_item(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

// Erases the item's id and those of all its descendants from items_ without deleting anything;
// callers delete afterwards.
void QtView::forget_items(QTreeWidgetItem* item) {
    items_.erase(item->data(0, Qt::UserRole).toInt());
    for (int i = 0; i < item->childCount(); ++i)
        forget_items(item->child(i));
}

// The ids are forgotten before clear deletes the items, so items_ never points at freed items.
void QtView::tree_clear(std::string_view tree) {
    QTreeWidget* w = list_widget(tree);
    if (!w) return;
    for (int i = 0; i < w->topLevelItemCount(); ++i)
        forget_items(w->topLevelItem(i));
    w->clear();
}

// Each item gets the next id from next_item_, stored in column 0's user data. pictures_[tree]
// makes an empty picture list for a tree that has none, and then no icon is set; an image index
// outside that list also leaves the item without an icon.
QTreeWidgetItem* QtView::new_tree_item(QTreeWidget* tree, const std::string& text, int image) {
    QTreeWidgetItem* item = new_row_item(text);
    int id = next_item_++;
    item->setData(0, Qt::UserRole, id);
    const auto& pictures = pictures_[tree];
    if (image >= 0 && image < int(pictures.size())) item->setIcon(0, pictures[image]);
    items_[id] = item;
    return item;
}

// Rows are added only at the top level, and their ids are not returned.
void QtView::tree_append(std::string_view tree, const std::vector<TreeRow>& rows) {
    QTreeWidget* w = list_widget(tree);
    if (!w) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const TreeRow& row : rows)
        items << new_tree_item(w, row.text, row.image);
    w->addTopLevelItems(items); // one insertion for the model and the view
}

// A parent of 0 or less means the top level. An unknown parent, or one from another tree, returns
// 0 before any item or id is made. A position outside 0..count appends at the end. On success it
// returns the new item's id.
int QtView::tree_insert(std::string_view tree, int parent, int position, const std::string& text,
                        int image) {
    QTreeWidget* w = list_widget(tree);
    if (!w) return 0;
    QTreeWidgetItem* above = parent > 0 ? tree_item(parent) : nullptr;
    if (parent > 0 && (!above || above->treeWidget() != w)) return 0;
    QTreeWidgetItem* item = new_tree_item(w, text, image);
    int count = above ? above->childCount() : w->topLevelItemCount();
    if (position < 0 || position > count) position = count;
    if (above)
        above->insertChild(position, item);
    else
        w->insertTopLevelItem(position, item);
    return item->data(0, Qt::UserRole).toInt();
}

// Unlike creation, an out-of-range image here clears the existing icon.
void QtView::tree_replace(std::string_view tree, int id, const std::string& text, int image) {
    QTreeWidget* w = list_widget(tree);
    QTreeWidgetItem* item = tree_item(id);
    if (!w || !item || item->treeWidget() != w) return;
    fill_row(item, text);
    const auto& pictures = pictures_[w];
    item->setIcon(0, image >= 0 && image < int(pictures.size()) ? pictures[image] : QIcon());
}

// Deleting the item also removes its children from the tree, so their ids are forgotten first
// along with its own.
void QtView::tree_remove(std::string_view tree, int id) {
    QTreeWidget* w = list_widget(tree);
    QTreeWidgetItem* item = tree_item(id);
    if (!w || !item || item->treeWidget() != w) return;
    forget_items(item);
    delete item;
}

// Ids are shared across trees, so each tree call checks that the item belongs to the named tree.
void QtView::tree_set_expanded(std::string_view tree, int id, bool expanded) {
    QTreeWidgetItem* item = tree_item(id);
    if (item && item->treeWidget() == list_widget(tree)) item->setExpanded(expanded);
}

bool QtView::tree_expanded(std::string_view tree, int id) {
    QTreeWidgetItem* item = tree_item(id);
    return item && item->treeWidget() == list_widget(tree) && item->isExpanded();
}

// An unknown id, or one from another tree, clears the selection instead.
void QtView::tree_select(std::string_view tree, int id) {
    QTreeWidget* w = list_widget(tree);
    if (!w) return;
    QSignalBlocker block(w);
    QTreeWidgetItem* item = tree_item(id);
    if (!item || item->treeWidget() != w) {
        w->clearSelection();
        return;
    }
    w->setCurrentItem(item);
    w->scrollToItem(item);
}

// Panes keep their numbers wherever their tabs stand: Channels (7) shows after Hot List.
static const char* const pane_names[] = {"pn_status",   "pn_server",  "pn_search", "pn_hotlist",
                                         "pn_transfer", "pg_library", "pn_player", "pn_channels"};

// Pages are found by object name through pane_names, so a pane's number stays fixed wherever its
// tab sits. Out-of-range indexes are ignored.
void QtView::switch_pane(int index) {
    auto* w = qobject_cast<QTabWidget*>(find("pg_base"));
    if (!w || index < 0 || index >= int(std::size(pane_names))) return;
    if (auto* page = w->findChild<QWidget*>(pane_names[index])) w->setCurrentWidget(page);
}

// An unknown page or a missing tab widget reads as 0, the same as pn_status.
int QtView::current_pane() {
    auto* w = qobject_cast<QTabWidget*>(find("pg_base"));
    QWidget* page = w ? w->currentWidget() : nullptr;
    for (int i = 0; page && i < int(std::size(pane_names)); ++i)
        if (page->objectName() == pane_names[i]) return i;
    return 0;
}

void QtView::process_events() {
    QCoreApplication::processEvents();
}

// Calls are coalesced, so three wakes before the event loop runs give a single on_input call.
void QtView::wake_pump() {
    if (wake_pending_) return;
    wake_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        wake_pending_ = false;
        if (on_input) on_input();
    });
}

// A nested loop that the timer ends after max_ms; events arriving in the meantime, socket
// notifications included, are dispatched.
void QtView::wait_for_events(int max_ms) {
    QEventLoop loop;
    QTimer::singleShot(max_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A negative fd is ignored. Each fd keeps one notifier with no Qt parent, owned by the map; arming
// it again only re-enables it.
void QtView::arm(std::map<int, QSocketNotifier*>& notifiers, int fd, int type) {
    if (fd < 0) return;
    QSocketNotifier*& notifier = notifiers[fd];
    if (!notifier) {
        notifier = new QSocketNotifier(fd, QSocketNotifier::Type(type));
        // Stays enabled until disarmed: a read notifier fires while bytes wait in the socket,
        // a write notifier while it has room, and the pump handles either.
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            if (on_input) on_input();
        });
    }
    notifier->setEnabled(true);
}

void QtView::disarm(std::map<int, QSocketNotifier*>& notifiers, int fd) {
    auto it = notifiers.find(fd);
    if (it == notifiers.end()) return;
    // It is disabled at once so it cannot fire again, and deleted later because disarm may run
    // inside the pump that this notifier's own signal started.
    it->second->setEnabled(false);
    it->second->deleteLater();
    notifiers.erase(it);
}

// Read and write notifiers live in separate maps, so one fd can be armed for both at once.
void QtView::arm_input(int fd) {
    arm(notifiers_, fd, QSocketNotifier::Read);
}

void QtView::disarm_input(int fd) {
    disarm(notifiers_, fd);
}

void QtView::arm_output(int fd) {
    arm(write_notifiers_, fd, QSocketNotifier::Write);
}

void QtView::disarm_output(int fd) {
    disarm(write_notifiers_, fd);
}

} // namespace quavern::ui
