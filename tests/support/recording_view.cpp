/*
 * Implements the out-of-line members of a View that records into plain containers instead of
 * drawing. Lists are vectors of row text keyed by list name. Trees are flat vectors of TreeItem
 * linked by parent id, with ids drawn from one counter shared by every tree. Console areas keep
 * both a log of each append (area_lines) and a running text (area_text) that front removal trims.
 * Dialog and file requests are recorded first, then answered from scripted queues.
 */
#include "support/recording_view.h"

#include <algorithm>

namespace quavern::test {

void RecordingView::list_insert(std::string_view l, int row, const std::string& t) {
    auto& rows = lists[std::string(l)];
    // A negative or too-large row appends instead, e.g. row 5 in a 3-row list inserts at index 3.
    if (row < 0 || row > int(rows.size())) row = int(rows.size());
    rows.insert(rows.begin() + row, t);
}

void RecordingView::list_replace(std::string_view l, int row, const std::string& t) {
    auto& rows = lists[std::string(l)];
    // Rows outside the list leave it unchanged; list_remove below does the same.
    if (row >= 0 && row < int(rows.size())) rows[row] = t;
}

void RecordingView::list_remove(std::string_view l, int row) {
    auto& rows = lists[std::string(l)];
    if (row >= 0 && row < int(rows.size())) rows.erase(rows.begin() + row);
}

// The new item goes before the position-th existing child of the same parent in the flat vector. A
// negative position, or one past the last such child, appends at the very end. Example: parent 7
// has children A, B; position 1 lands before B, position 5 at the end.
int RecordingView::tree_insert(std::string_view t, int parent, int position,
                               const std::string& text, int image) {
    auto& items = trees[std::string(t)];
    TreeItem item{next_item++, parent, text, image};
    // position counts among the parent's children
    int seen = 0;
    auto it = items.begin();
    if (position >= 0) {
        for (; it != items.end(); ++it) {
            if (it->parent != parent) continue;
            // The post-increment compares before counting, so position 0 stops at the first child.
            if (seen++ == position) break;
        }
    } else {
        it = items.end();
    }
    items.insert(it, item);
    return item.id;
}

void RecordingView::tree_replace(std::string_view t, int id, const std::string& text, int image) {
    // An unknown id changes nothing, though operator[] still creates an empty tree for an unknown
    // name.
    for (auto& item : trees[std::string(t)])
        if (item.id == id) item.text = text, item.image = image;
}

void RecordingView::tree_remove(std::string_view t, int id) {
    auto& items = trees[std::string(t)];
    // doomed grows while it is scanned, which collects every descendant breadth-first; the index
    // loop stays valid across push_back. Example: removing 2, whose child 5 has child 9, gives {2,
    // 5, 9}.
    std::vector<int> doomed{id};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (auto& item : items)
            if (item.parent == doomed[i]) doomed.push_back(item.id);
    std::erase_if(items, [&](const TreeItem& item) {
        return std::find(doomed.begin(), doomed.end(), item.id) != doomed.end();
    });
}

void RecordingView::tree_set_expanded(std::string_view t, int id, bool e) {
    for (auto& item : trees[std::string(t)])
        if (item.id == id) item.expanded = e;
}

// An unknown id reads as collapsed.
bool RecordingView::tree_expanded(std::string_view t, int id) {
    for (auto& item : trees[std::string(t)])
        if (item.id == id) return item.expanded;
    return false;
}

// Order comes from the flat vector, so it follows the insert positions.
std::vector<std::string> RecordingView::tree_children(const std::string& tree, int parent) {
    std::vector<std::string> out;
    for (auto& item : trees[tree])
        if (item.parent == parent) out.push_back(item.text);
    return out;
}

void RecordingView::area_append(int area, const std::string& t, std::uint32_t rgb) {
    area_lines.push_back({area, t, rgb});
    area_text[area] += t;
}

// Removes at least `bytes`, extended to the end of the line holding byte index `bytes`. Example:
// "ab\ncd\nef" with 1 removes "ab\n"; with 3 removes "ab\ncd\n". With no newline after it, only
// min(bytes, size) goes. area_lines keeps the removed lines.
std::size_t RecordingView::area_remove_front(int area, std::size_t bytes) {
    std::string& text = area_text[area];
    std::size_t end = bytes < text.size() ? text.find('\n', bytes) : std::string::npos;
    std::size_t n = end == std::string::npos ? std::min(bytes, text.size()) : end + 1;
    text.erase(0, n);
    return n;
}

void RecordingView::open_message_window(int slot, const std::string& title, bool parentless) {
    window_titles[slot] = title;
    window_parentless[slot] = parentless;
}

// The request is kept even when no answer is queued; an empty queue yields a default-constructed
// AskAnswer.
AskAnswer RecordingView::ask_dialog(const AskRequest& r) {
    asks.push_back(r);
    if (ask_answers.empty()) return {};
    AskAnswer a = ask_answers.front();
    ask_answers.pop_front();
    return a;
}

void RecordingView::message_box(const std::string& parent, const std::string& t) {
    boxes.emplace_back(parent, t);
}

std::string RecordingView::select_file(const FileRequest& r) {
    file_requests.push_back(r);
    if (file_answers.empty()) return {};
    std::string f = file_answers.front();
    file_answers.pop_front();
    return f;
}

std::vector<std::string> RecordingView::lines(int area) const {
    std::vector<std::string> out;
    for (auto& l : area_lines)
        if (l.area == area) out.push_back(l.text);
    return out;
}

// Plain substring match on each recorded append.
bool RecordingView::has_line(const std::string& part, int area) const {
    for (auto& l : area_lines)
        if (l.area == area && l.text.find(part) != std::string::npos) return true;
    return false;
}

} // namespace quavern::test
