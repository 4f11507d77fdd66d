#pragma once
// The one door from the plain C++ modules to the screen. Widgets are named by their
// instance names ("lb_search", "tr_library"); the Qt side finds them by objectName.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavern {

// What the user did to a widget; the Qt side turns its signals into these.
struct UiEvent {
    enum Kind {
        Click,     // button pressed (bt_*), on/off or toggle flipped (value = new state)
        Activate,  // Enter in a text or number field
        Change,    // value of a slider, number field or progress drag changed (value)
        Press,     // pointer pressed on a gauge or slider (value)
        Release,   // pointer released on a gauge or slider (value)
        Gesture,   // list or tree: row (-1 = none), button (1 left, 2 right), clicks
        Menu,      // a menu item was chosen (widget = item name, mn_file_connect)
        MenuOpen,  // a menu is about to be shown (widget = menu name): set its items' state
        Close,     // a window asks to close (widget = wn_base, or wn_msg with row = slot)
        Key,       // history key in an input line (value = key_up / key_down, text = line)
        CtrlClick, // Ctrl + pointer press in a console area (value = byte offset, text = area)
    };
    std::string widget;
    Kind kind = Click;
    int row = -1;
    int button = 1;
    int clicks = 1;
    int value = 0;
    std::string text{};
};

// Areas and input lines of the console and message windows: widget mt_status, mt_msg,
// mt_status_input or mt_msg_input; row = message-window slot (-1 for the console ones).
// Gestures on lists and trees: row = the row's place among the visible rows (-1 = none);
// trees also give value = the item id (0 = none).
inline constexpr int key_up = 1, key_down = 2;

// Console areas: the console itself, or a message window by its slot.
inline constexpr int console_area = -1;

// Channel windows (wn_channel) by their id: the text area is channel_area(id), the other
// widgets are named with the id after a colon ("ls_channel_users:3"). Their events carry the
// id in row (input line, window), or in value (member list, whose row is the member's).
inline constexpr int channel_area_base = 1000;
inline constexpr int channel_area(int id) {
    return channel_area_base + id;
}
inline std::string channel_widget(std::string_view name, int id) {
    return std::string(name) + ":" + std::to_string(id);
}

struct AskRequest {
    std::string parent; // window name, empty = none
    std::string title;
    std::optional<std::string> message;
    std::optional<std::string> text; // field's initial text; none = no field
    std::optional<std::string> button1, button2, button3;
    bool secret = false; // the field's text is not shown (passwords)
};
// The toolkit's file selector: its buttons carry the caller's labels, accelerators included.
struct FileRequest {
    std::string title;
    std::string directory; // where it starts
    std::string pattern;   // names shown, "*.m3u *.qpl"
    std::string accept_button, cancel_button;
    bool saving = false; // a name that does not exist yet may be typed
};
struct AskAnswer {
    int button = -1; // 0, 1, 2, or -1 when ended without a button
    std::string text{};
};

class View {
  public:
    virtual ~View() = default;

    // Plain widgets. Texts are UTF-8.
    virtual void set_text(std::string_view widget, const std::string& text) = 0;
    virtual std::string text(std::string_view widget) = 0;
    virtual void set_value(std::string_view widget, int value) = 0; // number, gauge, slider,
                                                                    // on/off, combo index
    virtual int value(std::string_view widget) = 0;
    virtual void set_enabled(std::string_view widget, bool enabled) = 0; // also menu items
    virtual void set_checked(std::string_view widget, bool checked) = 0; // toggle menu items
    virtual void set_maximum(std::string_view widget, int maximum) = 0;
    // A label's text centred, or left-aligned (as a label starts).
    virtual void set_centred(std::string_view, bool) {}

    // Lists: rows are tab-separated column texts; row numbers start at 0.
    virtual void list_clear(std::string_view list) = 0;
    virtual void list_insert(std::string_view list, int row, const std::string& text) = 0;
    virtual void list_replace(std::string_view list, int row, const std::string& text) = 0;
    virtual void list_remove(std::string_view list, int row) = 0;
    virtual void list_select(std::string_view list, int row) = 0; // select and scroll to it
    virtual int list_count(std::string_view list) = 0;
    // Rows at the end, in order, for a list rebuilt whole; a toolkit may add them in one step.
    // The default inserts them one by one.
    virtual void list_append(std::string_view list, const std::vector<std::string>& rows) {
        for (const std::string& row : rows)
            list_insert(list, -1, row);
    }

    // Trees: items carry an id handed out by the view (> 0); parent 0 = top level.
    // position is the place among the parent's children, -1 = at the end.
    virtual void tree_clear(std::string_view tree) = 0;
    virtual int tree_insert(std::string_view tree, int parent, int position,
                            const std::string& text, int image) = 0;
    virtual void tree_replace(std::string_view tree, int item, const std::string& text,
                              int image) = 0;
    // Top-level items at the end, in order, for a tree rebuilt whole; a toolkit may add them
    // in one step. The default inserts them one by one.
    struct TreeRow {
        std::string text;
        int image = 0;
    };
    virtual void tree_append(std::string_view tree, const std::vector<TreeRow>& rows) {
        for (const TreeRow& row : rows)
            tree_insert(tree, 0, -1, row.text, row.image);
    }
    virtual void tree_remove(std::string_view tree, int item) = 0;
    virtual void tree_set_expanded(std::string_view tree, int item, bool expanded) = 0;
    virtual bool tree_expanded(std::string_view tree, int item) = 0;
    virtual void tree_select(std::string_view tree, int item) = 0;

    // Panel group pg_base.
    virtual void switch_pane(int index) = 0;
    virtual int current_pane() = 0;

    // Console and message windows (area = console_area or a message-window slot).
    virtual void area_append(int area, const std::string& text, std::uint32_t rgb) = 0;
    // Removes up to and including the first line end after `bytes` bytes (without one, the
    // first `bytes`); returns how many bytes went.
    virtual std::size_t area_remove_front(int area, std::size_t bytes) = 0;
    virtual void area_clear(int area) = 0;
    virtual void open_message_window(int slot, const std::string& title, bool parentless) = 0;
    virtual void close_message_window(int slot) = 0;
    // Shows (creating when needed) and raises a channel window; its input line takes focus.
    virtual void open_channel_window(int, const std::string&) {}
    virtual void close_channel_window(int) {}
    // The input line under an area: mt_status_input, or the mt_msg_input of a slot.
    virtual std::string input_text(int area) = 0;
    virtual void set_input_text(int area, const std::string& text) = 0;

    // Dialogs and the desktop.
    virtual AskAnswer ask_dialog(const AskRequest& request) = 0; // modal; the pump keeps running
    virtual void message_box(const std::string& parent, const std::string& text) = 0;
    virtual void show_window(std::string_view window) = 0; // dl_prefs, dl_about, dl_user
    // Asks a window to close as if the user had closed it (wn_base: the program ends).
    virtual void close_window(std::string_view) {}
    // Takes a dialog away without asking (dl_prefs, made afresh by each show_window).
    virtual void destroy_window(std::string_view) {}
    // The main window's always-in-front state, changed at once.
    virtual void set_in_front(bool) {}
    // The main window on every workspace (where the window manager offers it), at once.
    virtual void set_on_all_workspaces(bool) {}
    virtual void popup_menu(std::string_view menu) = 0;
    // The chosen path, empty when cancelled.
    virtual std::string select_file(const FileRequest& request) = 0;
    virtual void set_clipboard(const std::string& text) = 0;
    virtual void process_events() = 0;
    // Handles events for about max_ms (timers included, so the pump runs), then returns: the
    // waiting step of a caller that needs an answer before it can go on.
    virtual void wait_for_events(int max_ms) {
        (void)max_ms;
        process_events();
    }
    // True while a modal dialog is up (its loop runs the pump).
    virtual bool modal_open() { return false; }
    // Asks for one more pump run as soon as pending events are handled.
    virtual void wake_pump() {}

    // Socket notification for the pump: input waiting, or room to write (armed only while
    // something waits to be sent, since a writable socket notifies without end).
    virtual void arm_input(int fd) = 0;
    virtual void disarm_input(int fd) = 0;
    virtual void arm_output(int) {}
    virtual void disarm_output(int) {}
};

} // namespace quavern
