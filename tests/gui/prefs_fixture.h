/*
 * Sets up preference-dialog tests on a shown main window over an App with default settings, user
 * directories and registered handlers. Helpers open the dialog through its menu event, type into
 * and press its widgets by object name, and collect the message boxes it raised. Each widget
 * lookup searches under the dialog afresh, so a lookup while no dialog is open records a failure
 * naming the widget.
 */
#pragma once
// The preferences dialog over the real window, and the message boxes it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "gui_app.h"

namespace quavern::test {

struct Box {
    std::string parent, text;
    // The defaulted comparison orders boxes by parent, then by text, which sorted() and equality
    // checks rely on.
    auto operator<=>(const Box&) const = default;
};

// gtest finds PrintTo by argument-dependent lookup, so failed expectations print boxes as {parent,
// text}.
inline void PrintTo(const Box& b, std::ostream* out) {
    *out << "{" << b.parent << ", " << b.text << "}";
}

// Takes the vector by value and returns it sorted, so the order topLevelWidgets yields never
// affects a comparison.
inline std::vector<Box> sorted(std::vector<Box> boxes) {
    std::sort(boxes.begin(), boxes.end());
    return boxes;
}

struct PrefsTest : ::testing::Test, GuiFixture {
    PrefsTest() {
        make_default_settings(app);
        make_user_dirs(app.home_dir);
        set_field(app.settings.player_path, "/bin/sh");
        register_handlers(app);
        window.show();
    }
    // Closing boxes still open stops one test's boxes from turning up in the next test's boxes()
    // call.
    ~PrefsTest() override { boxes(); }

    QDialog* dialog() { return window.findChild<QDialog*>("dl_prefs"); }
    template <class T> T* field(const char* name) {
        QDialog* d = dialog();
        T* w = d ? d->findChild<T*>(name) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void open() {
        handle_event(app, {"mn_file_preferences", UiEvent::Menu});
        ASSERT_NE(dialog(), nullptr);
    }
    void type(const char* name, const std::string& text) {
        field<QLineEdit>(name)->setText(QString::fromStdString(text));
    }
    void press(const char* button) {
        field<QPushButton>(button)->click();
        // Delivers pending deferred deletions, so widgets the click scheduled for deletion are
        // gone before the next lookup by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The message boxes shown since the last call (parent window, text), in sorted order;
    // they are closed.
    std::vector<Box> boxes() {
        std::vector<Box> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "dl_imsg" || !w->isVisible()) continue;
            QWidget* parent = w->parentWidget();
            out.push_back({parent ? parent->objectName().toStdString() : "",
                           w->findChild<QLabel*>("lb_imsg")->text().toStdString()});
            w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sorted(out);
    }
    bool settings_file() { return std::filesystem::exists(user_file(app, "quavern.cfg")); }
    std::string dir(const std::string& name) {
        std::filesystem::create_directories(home.path / name);
        return (home.path / name).string();
    }
};

} // namespace quavern::test
