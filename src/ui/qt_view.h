/*
 * QtView serves the core's View interface on a Qt MainWindow. Handlers reach widgets by objectName
 * strings, tree items by integer ids and text areas by area numbers, which stand for the console,
 * a message-window slot or a channel window. Signal connections and eventFilter turn user actions
 * into UiEvents, and each one passes through send. The App given to attach receives them; until
 * attach runs, app_ stays null. Socket descriptors are watched through QSocketNotifiers, and
 * readable input runs on_input.
 */
#pragma once
// The view over the Qt window: widgets found by objectName, user actions turned into UiEvents.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/view.h"

class QDialog;
class QIcon;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QSocketNotifier;
class QTreeWidget;
class QTreeWidgetItem;

namespace quavern {
struct App;
}

namespace quavern::ui {

class ChannelWindow;
class MainWindow;
class MessageWindow;
class TalkWindow;

// QObject lets it own signal connections and filter the events of the widgets it watches; View is
// the interface the core calls.
class QtView final : public QObject, public View {
    Q_OBJECT
  public:
    explicit QtView(MainWindow& window);
    ~QtView() override;

    // Events go to this App from now on.
    void attach(App& app) { app_ = &app; }
    // Runs when an armed socket becomes readable (the pump).
    std::function<void()> on_input;
    // The open ask dialog, for tests; null when none.
    QDialog* ask_window() const { return ask_window_; }
    // Only windows still in windows_ are found, so a slot whose window was closed gives null.
    MessageWindow* message_window(int slot) const;
    // Looks up channel_windows_ by id; a closed or never-opened channel gives null.
    ChannelWindow* channel_window(int id) const;
    QObject* find(std::string_view name);

    void set_text(std::string_view widget, const std::string& text) override;
    std::string text(std::string_view widget) override;
    void set_value(std::string_view widget, int value) override;
    int value(std::string_view widget) override;
    void set_enabled(std::string_view widget, bool enabled) override;
    void set_checked(std::string_view widget, bool checked) override;
    void set_maximum(std::string_view widget, int maximum) override;
    void set_centred(std::string_view widget, bool centred) override;

    void list_clear(std::string_view list) override;
    void list_insert(std::string_view list, int row, const std::string& text) override;
    void list_replace(std::string_view list, int row, const std::string& text) override;
    void list_remove(std::string_view list, int row) override;
    void list_select(std::string_view list, int row) override;
    int list_count(std::string_view list) override;
    void list_append(std::string_view list, const std::vector<std::string>& rows) override;

    // Flat lists are addressed by row; trees by item ids kept in items_, so ids stay valid while
    // rows shift.
    void tree_clear(std::string_view tree) override;
    void tree_append(std::string_view tree, const std::vector<TreeRow>& rows) override;
    int tree_insert(std::string_view tree, int parent, int position, const std::string& text,
                    int image) override;
    void tree_replace(std::string_view tree, int item, const std::string& text, int image) override;
    void tree_remove(std::string_view tree, int item) override;
    void tree_set_expanded(std::string_view tree, int item, bool expanded) override;
    bool tree_expanded(std::string_view tree, int item) override;
    void tree_select(std::string_view tree, int item) override;

    void switch_pane(int index) override;
    int current_pane() override;

    // console_area is the console, numbers from channel_area_base up are channel windows, and the
    // rest are message-window slots.
    void area_append(int area, const std::string& text, std::uint32_t rgb) override;
    std::size_t area_remove_front(int area, std::size_t bytes) override;
    void area_clear(int area) override;
    void open_message_window(int slot, const std::string& title, bool parentless) override;
    void close_message_window(int slot) override;
    void open_channel_window(int id, const std::string& title) override;
    void close_channel_window(int id) override;
    std::string input_text(int area) override;
    void set_input_text(int area, const std::string& text) override;

    // Blocks in a nested event loop until a button is pressed or the dialog closes; button -1
    // means none was pressed.
    AskAnswer ask_dialog(const AskRequest& request) override;
    void message_box(const std::string& parent, const std::string& text) override;
    void show_window(std::string_view window) override;
    void close_window(std::string_view window) override;
    void destroy_window(std::string_view window) override;
    void set_in_front(bool on) override;
    void set_on_all_workspaces(bool on) override;
    void popup_menu(std::string_view menu) override;
    std::string select_file(const FileRequest& request) override;
    void set_clipboard(const std::string& text) override;
    void process_events() override;
    void wait_for_events(int max_ms) override;
    bool modal_open() override;
    void wake_pump() override; // runs on_input once pending events are handled

    // Each descriptor has at most one notifier per direction, because notifiers_ and
    // write_notifiers_ are maps keyed by fd.
    void arm_input(int fd) override;
    void disarm_input(int fd) override;
    void arm_output(int fd) override;
    void disarm_output(int fd) override;

  protected:
    // Only mouse presses, releases, double clicks, moves and key presses are looked at; every
    // other event goes on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Every UiEvent built in this class leaves through here.
    void send(UiEvent event);
    void wire_main_window();
    void wire_list(QTreeWidget* list, bool tree);
    void build_popup_menus();
    bool list_pointer(QTreeWidget* list, QEvent* event);
    bool area_pointer(QPlainTextEdit* area, QEvent* event);
    bool gauge_pointer(QWidget* gauge, QEvent* event);
    bool input_key(QObject* watched, QEvent* event); // input lines and lists
    // True when the key was taken as a list gesture, which stops the list's own handling of it.
    bool list_key(QTreeWidget* list, QKeyEvent* key);
    // button is 1 for left and 2 for right; clicks is 1 for a single click and 2 for a double one.
    void list_gesture(QTreeWidget* list, QTreeWidgetItem* item, int button, int clicks);
    QTreeWidget* list_widget(std::string_view name);
    QTreeWidgetItem* tree_item(int id) const;
    void forget_items(QTreeWidgetItem* item);
    void fill_row(QTreeWidgetItem* item, const std::string& text);
    // An item with its id (in Qt::UserRole, and in items_) and picture, not yet in the tree.
    QTreeWidgetItem* new_tree_item(QTreeWidget* tree, const std::string& text, int image);
    TalkWindow* talk_window(int area) const; // a message or channel window's area
    QPlainTextEdit* area_widget(int area);
    QLineEdit* input_widget(int area);
    QWidget* window_widget(const std::string& name);
    QObject* find_in_channel(std::string_view name); // "ls_channel_users:3"

    MainWindow& window_;
    App* app_ = nullptr;
    // A name-to-object cache. QPointer turns null when its object is deleted, and destroy_window
    // empties the whole map.
    std::unordered_map<std::string, QPointer<QObject>> names_;
    // Icons per list, one for each picture name in list_facts, in that order; filled in
    // wire_main_window.
    std::map<QTreeWidget*, std::vector<QIcon>> pictures_;
    // Lists that list_facts marks as trees; their Gesture events carry item ids and visible rows
    // instead of top-level rows.
    std::set<QTreeWidget*> trees_;
    std::map<int, QTreeWidgetItem*> items_;
    // Ids start at 1, and a Gesture event on a tree carries 0 when no item was hit.
    int next_item_ = 1;
    // Windows stay here until close_message_window erases them; they are never deleted on close.
    std::map<int, MessageWindow*> windows_;
    std::map<int, ChannelWindow*> channel_windows_;
    void arm(std::map<int, QSocketNotifier*>& notifiers, int fd, int type);
    void disarm(std::map<int, QSocketNotifier*>& notifiers, int fd);
    std::map<int, QSocketNotifier*> notifiers_;
    std::map<int, QSocketNotifier*> write_notifiers_;
    // Built once in the constructor as children of window_ and shown by pointer in show_window,
    // not by name.
    QDialog* dl_user_ = nullptr;
    QDialog* dl_about_ = nullptr;
    // Points at the stack dialog only while ask_dialog's exec runs; while it is set, ask_dialog
    // returns at once.
    QDialog* ask_window_ = nullptr;
    bool wake_pending_ = false;            // one wake-up waits at a time
    // list_key sets it just before list_gesture, and popup_menu uses it once and resets it, so
    // later pointer menus open at the cursor.
    std::optional<QPoint> keyboard_popup_; // where a menu opened from the keyboard shows
};

} // namespace quavern::ui
