/*
 * A View for tests that records every call in public members, so a test can script inputs
 * beforehand and inspect outputs afterwards. Simple setters store into maps keyed by widget name.
 * Getters read back through operator[], so a name never set yields an empty string, zero or false,
 * and gains an entry. List, tree, console and dialog behaviour lives in recording_view.cpp. Dialog
 * and file answers must be queued before the code under test asks. Requests, boxes, window calls
 * and popups are appended in call order.
 */
#pragma once
// A view that records what the modules show, for tests without Qt.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/view.h"

namespace quavern::test {

// One area_append call. Kept even after area_remove_front or area_clear trims the running text.
struct AreaLine {
    int area;
    std::string text;
    std::uint32_t rgb;
};

// A node in a tree's flat vector. Ids start at 1, so parent 0 never names an item; it is what
// tree_children reads by default.
struct TreeItem {
    int id;
    int parent;
    std::string text;
    int image;
    // Only tree_set_expanded changes this, so new items start collapsed.
    bool expanded = false;
};

class RecordingView : public View {
  public:
    void set_text(std::string_view w, const std::string& t) override { texts[std::string(w)] = t; }
    // Reading a widget never set returns "" and inserts it into texts.
    std::string text(std::string_view w) override { return texts[std::string(w)]; }
    void set_value(std::string_view w, int v) override { values[std::string(w)] = v; }
    int value(std::string_view w) override { return values[std::string(w)]; }
    void set_enabled(std::string_view w, bool e) override { enabled[std::string(w)] = e; }
    void set_checked(std::string_view w, bool c) override { checked[std::string(w)] = c; }
    void set_maximum(std::string_view w, int m) override { maximums[std::string(w)] = m; }
    void set_centred(std::string_view w, bool c) override { centred[std::string(w)] = c; }

    void list_clear(std::string_view l) override { lists[std::string(l)].clear(); }
    void list_insert(std::string_view l, int row, const std::string& t) override;
    void list_replace(std::string_view l, int row, const std::string& t) override;
    void list_remove(std::string_view l, int row) override;
    // The row is stored unchecked, even when it is past the end of the list.
    void list_select(std::string_view l, int row) override { list_selected[std::string(l)] = row; }
    int list_count(std::string_view l) override { return int(lists[std::string(l)].size()); }

    // Counts rebuilds in tree_clears. next_item is not reset, so ids after a clear never repeat
    // earlier ones.
    void tree_clear(std::string_view t) override {
        trees[std::string(t)].clear();
        ++tree_clears[std::string(t)];
    }
    int tree_insert(std::string_view t, int parent, int position, const std::string& text,
                    int image) override;
    void tree_replace(std::string_view t, int item, const std::string& text, int image) override;
    void tree_remove(std::string_view t, int item) override;
    void tree_set_expanded(std::string_view t, int item, bool e) override;
    bool tree_expanded(std::string_view t, int item) override;
    void tree_select(std::string_view t, int item) override {
        tree_selected[std::string(t)] = item;
    }
    // Texts of a parent's children in order.
    std::vector<std::string> tree_children(const std::string& tree, int parent = 0);

    void switch_pane(int index) override { pane = index; }
    int current_pane() override { return pane; }

    void area_append(int area, const std::string& t, std::uint32_t rgb) override;
    std::size_t area_remove_front(int area, std::size_t bytes) override;
    // Only the running text is cleared; lines() and has_line still see the earlier appends.
    void area_clear(int area) override { area_text[area].clear(); }
    void open_message_window(int slot, const std::string& title, bool parentless) override;
    // Only the title goes; window_parentless keeps the slot's last flag.
    void close_message_window(int slot) override { window_titles.erase(slot); }
    void open_channel_window(int id, const std::string& title) override {
        channel_titles[id] = title;
    }
    // Closing an id that is not open does nothing.
    void close_channel_window(int id) override { channel_titles.erase(id); }
    std::string input_text(int area) override { return inputs[area]; }
    void set_input_text(int area, const std::string& t) override { inputs[area] = t; }

    AskAnswer ask_dialog(const AskRequest& r) override;
    void message_box(const std::string& parent, const std::string& t) override;
    void show_window(std::string_view w) override { shown_windows.emplace_back(w); }
    void close_window(std::string_view w) override { closed_windows.emplace_back(w); }
    void destroy_window(std::string_view w) override { destroyed_windows.emplace_back(w); }
    void set_in_front(bool on) override { in_front = on; }
    void set_on_all_workspaces(bool on) override { on_all_workspaces = on; }
    void popup_menu(std::string_view m) override { popups.emplace_back(m); }
    std::string select_file(const FileRequest& r) override;
    void set_clipboard(const std::string& t) override { clipboard = t; }
    void process_events() override { ++events_processed; }
    // arm and disarm keep the last state per descriptor; disarmed descriptors stay in the map as
    // false.
    void arm_input(int fd) override { armed[fd] = true; }
    void disarm_input(int fd) override { armed[fd] = false; }

    // Console lines as written (time stamp included), all areas.
    std::vector<std::string> lines(int area = console_area) const;
    // True when some console line of the area contains the text.
    bool has_line(const std::string& part, int area = console_area) const;

    std::map<std::string, std::string> texts;
    std::map<std::string, int> values, maximums;
    std::map<std::string, bool> enabled, checked;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, int> list_selected, tree_selected;
    std::map<std::string, std::vector<TreeItem>> trees;
    // Raised once for each tree_clear call, whether or not the tree had items.
    std::map<std::string, int> tree_clears; // how often each tree was rebuilt
    // Shared by every tree, so ids are unique across the whole view.
    int next_item = 1;
    int pane = 0;
    // Every append in call order, across all areas; lines() and has_line filter it by area.
    std::vector<AreaLine> area_lines;
    // Concatenated text per area, trimmed from the front by area_remove_front.
    std::map<int, std::string> area_text;
    std::map<int, std::string> window_titles;
    std::map<int, bool> window_parentless;
    std::map<int, std::string> channel_titles; // open channel windows by id
    std::map<int, std::string> inputs;         // input lines by area
    std::deque<AskAnswer> ask_answers;         // scripted answers; empty = -1
    std::vector<AskRequest> asks;
    std::vector<std::pair<std::string, std::string>> boxes; // parent, text
    // Window names and menu names, in the order of the calls.
    std::vector<std::string> shown_windows, closed_windows, destroyed_windows, popups;
    bool in_front = false;
    bool on_all_workspaces = false;
    std::map<std::string, bool> centred;
    std::deque<std::string> file_answers;
    std::vector<FileRequest> file_requests;
    std::string clipboard;
    // Counts process_events calls, so a test can check the code let events run.
    int events_processed = 0;
    std::map<int, bool> armed;
};

} // namespace quavern::test
