// A burst of 1000 search results and the end message, dispatched, sorted and shown in the real
// Qt window (offscreen), against Qt filling the same tree with the same 1000 rows in one go,
// in alternated pairs of 20 runs each.
#include <QApplication>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/gui_app.h"
#include "net/dispatch.h"
#include "support/pairs.h"

using namespace quavern;
using namespace quavern::test;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int runs_per_side = 20;

std::vector<std::string> burst() {
    std::vector<std::string> payloads;
    for (int i = 0; i < 1000; ++i) {
        int k = (i * 7919) % 1000;
        payloads.push_back(
            "\"C:\\Music\\Artist " + std::to_string(k % 37) + "\\Track " + std::to_string(k) +
            " - Some Title.mp3\" 0123456789abcdef " + std::to_string(1000000 + k * 4099) + " " +
            std::to_string(128 + (k % 3) * 32) + " 44100 " + std::to_string(120 + k % 240) +
            " user" + std::to_string(k % 97) + " 16777343 " + std::to_string(k % 11) + " 0");
    }
    return payloads;
}

double since(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The rows exactly as the program showed them, column by column.
std::vector<QStringList> shown_rows;

// Seconds per burst through dispatch into the window; -1 unless all 1000 rows are shown.
double through_the_window(const std::vector<std::string>& payloads) {
    double total = 0;
    for (int run = 0; run < runs_per_side; ++run) {
        GuiFixture f;
        f.app.nap.state = nap_logged_in;
        f.app.nap.kind = kind_server;
        f.app.nap.searching = true;
        auto* tree = f.window.findChild<QTreeWidget*>("tr_search");
        auto start = Steady::now();
        for (const auto& p : payloads)
            dispatch_message(f.app, int(p.size()), 201, p);
        dispatch_message(f.app, 0, 202, "");
        QCoreApplication::processEvents();
        total += since(start);
        if (!tree || tree->topLevelItemCount() != int(payloads.size())) return -1;
        if (shown_rows.empty())
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QStringList columns;
                for (int c = 0; c < tree->columnCount(); ++c)
                    columns << tree->topLevelItem(i)->text(c);
                shown_rows.push_back(columns);
            }
    }
    return total / runs_per_side;
}

// Seconds per burst for Qt alone: the same rows into a tree of the same window in one call.
double qt_alone() {
    if (shown_rows.empty()) return -1;
    double total = 0;
    for (int run = 0; run < runs_per_side; ++run) {
        GuiFixture f;
        auto* tree = f.window.findChild<QTreeWidget*>("tr_search");
        auto start = Steady::now();
        QList<QTreeWidgetItem*> items;
        for (const auto& columns : shown_rows)
            items << new QTreeWidgetItem(columns);
        tree->addTopLevelItems(items);
        QCoreApplication::processEvents();
        total += since(start);
    }
    return total / runs_per_side;
}

} // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui_app();
    const auto payloads = burst();
    if (through_the_window(payloads) < 0) { // warm-up, and the rows for the baseline
        std::printf("search: FAILED: the window did not show 1000 rows\n");
        return 1;
    }
    constexpr int pairs = 21;
    auto results =
        bench::alternate_pairs(pairs, qt_alone, [&] { return through_the_window(payloads); });
    return bench::report({"search burst: 1000 results + end, real Qt window (offscreen)", "s",
                          "Qt fills the tree", "dispatch+sort+show", 3.0, bench::Goal::at_most},
                         results, pairs);
}
