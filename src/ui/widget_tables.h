#pragma once
// Fixed facts about the main window's lists and menus that the .ui files cannot hold.
#include <string_view>
#include <vector>

namespace quavern::ui {

struct Column {
    std::string_view header_button; // empty: the header does nothing
    int width;
};

struct ListFacts {
    std::string_view name;
    bool tree; // items carry ids and pictures
    std::vector<Column> columns;
    std::vector<std::string_view> pictures; // image index -> picture of pic_pix
    int name_column = 0; // takes what a wider window adds (the widths fill the default one)
};

const std::vector<ListFacts>& list_facts();

struct MenuItem {
    std::string_view name; // empty: separator
    std::string_view label;
    bool toggle = false;
};

struct PopupMenu {
    std::string_view name;
    std::vector<MenuItem> items;
};

const std::vector<PopupMenu>& popup_menus();

} // namespace quavern::ui
