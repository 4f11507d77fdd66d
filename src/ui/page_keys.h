#pragma once
// Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDown / Ctrl+PgUp turn the pages of a tabbed widget
// from any field of its window, whatever the number of pages.
class QTabWidget;

namespace quavern::ui {

void add_page_keys(QTabWidget* pages);

} // namespace quavern::ui
