#include "page_keys.h"

#include <QShortcut>
#include <QTabWidget>

namespace quavern::ui {

namespace {

// One page on or back, wrapping, past pages that cannot be shown.
void turn_page(QTabWidget* pages, int step) {
    int n = pages->count();
    for (int i = 1; i < n; ++i) {
        int page = ((pages->currentIndex() + step * i) % n + n) % n;
        if (pages->isTabEnabled(page) && pages->isTabVisible(page)) {
            pages->setCurrentIndex(page);
            return;
        }
    }
}

} // namespace

void add_page_keys(QTabWidget* pages) {
    // The tab widget handles these keys itself only when the focused field lets them through,
    // and some do not (a combo box keeps Ctrl+Tab): window shortcuts come before any field.
    const QKeySequence forward[] = {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                    QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
    const QKeySequence back[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                 QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
    auto bind = [pages](const QKeySequence& keys, int step) {
        auto* shortcut = new QShortcut(keys, pages->window());
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, pages,
                         [pages, step] { turn_page(pages, step); });
    };
    for (const QKeySequence& keys : forward)
        bind(keys, 1);
    for (const QKeySequence& keys : back)
        bind(keys, -1);
}

} // namespace quavern::ui
