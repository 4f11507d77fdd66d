/*
 * Opens each menu and checks that it enables only the items the current state allows, then checks
 * that chosen items reach their operations. The fixture makes default settings, registers the
 * program's handlers and shows the window before each test, so menus run their real handlers as
 * they open. Items are identified by object name, and only those that are enabled and not
 * separators count.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "core/message_windows.h"
#include "gui/screenshot.h"
#include "gui_app.h"
#include "message_window.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct MenusTest : ::testing::Test, GuiFixture {
    // Settings and handlers are in place before the window shows, so the first menu that opens
    // already has its handlers.
    MenusTest() {
        make_default_settings(app);
        register_handlers(app);
        window.show();
    }
    QMenu* menu(const char* name) {
        auto* m = window.findChild<QMenu*>(name);
        EXPECT_NE(m, nullptr) << name;
        return m;
    }
    // The items of a menu that can be chosen, in order.
    QStringList usable(QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isEnabled()) out << a->objectName();
        return out;
    }
};

} // namespace

TEST_F(MenusTest, EveryMenuSetsItsItemsAsItOpens) {
    // A message window for bob is open, and menu_window is set to 0 for the mn_msg menu.
    open_message_window(app, "bob", nullptr);
    app.console.menu_window = 0;
    const char* menus[] = {"mn_file",     "mn_view",    "mn_actions", "mn_help",
                           "mn_server",   "mn_search",  "mn_hotlist", "mn_browse",
                           "mn_transfer", "mn_library", "mn_player",  "mn_msg"};
    std::map<std::string, QStringList> seen;
    for (const char* name : menus) {
        QMenu* m = menu(name);
        // A missing menu has already failed in menu(); it is skipped here.
        if (!m) continue;
        // A real popup fires aboutToShow, so the handler sets the items before they are read.
        m->popup(window.mapToGlobal(QPoint(20, 40)));
        QApplication::processEvents();
        seen[name] = usable(m);
        EXPECT_TRUE(save_screenshot(*m, QStringLiteral("menu_%1").arg(name))) << name;
        // Each menu is hidden before the next one opens.
        m->hide();
    }
    // Idle, no account yet, nothing selected, a message window right-clicked: only what needs
    // none of these can be chosen. A menu that did not set its items would offer them all.
    const std::map<std::string, std::vector<std::string>> idle = {
        {"mn_file", {"mn_file_preferences", "mn_file_exit"}},
        {"mn_view",
         {"mn_view_status", "mn_view_server", "mn_view_search", "mn_view_hotlist",
          "mn_view_transfer", "mn_view_library", "mn_view_player", "mn_view_channels"}},
        {"mn_actions", {"mn_actions_hotlist", "mn_actions_rescan"}}, // sharing is on by default
        {"mn_help",
         {"mn_help_homepage", "mn_help_newversion", "mn_help_about", "mn_help_radio",
          "mn_help_tagger"}},
        {"mn_server", {}},
        {"mn_search", {"mn_search_clear"}},
        {"mn_hotlist", {}},
        {"mn_browse", {}},
        {"mn_transfer", {"mn_transfer_clears", "mn_transfer_clearu"}},
        {"mn_library", {}},
        {"mn_player", {"mn_player_clear"}},
        {"mn_msg", {"mn_msg_hotlist", "mn_msg_ignore"}}, // bob is not ignored
    };
    // A menu that was skipped above finds an empty list here, and so fails unless it is expected
    // empty.
    for (const auto& [name, items] : idle) {
        std::vector<std::string> shown;
        for (const QString& item : seen[name])
            shown.push_back(item.toStdString());
        EXPECT_EQ(shown, items) << name;
    }
}

TEST_F(MenusTest, ItemsReachTheirOperations) {
    std::vector<std::string> added;
    app.hooks.add_to_hotlist = [&](App&, const std::string& user) { added.push_back(user); };
    // trigger() does not return until the question is answered, so the name is typed from a
    // zero-delay timer that fires in the dialog's own event loop.
    QTimer::singleShot(0, [this] {
        QDialog* ask = view.ask_window();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->windowTitle(), "Add to Hot List");
        QTest::keyClicks(ask->findChild<QLineEdit*>("tx_ask"), "hana");
        QTest::keyClick(ask->findChild<QLineEdit*>("tx_ask"), Qt::Key_Return);
    });
    window.findChild<QAction*>("mn_actions_hotlist")->trigger();
    EXPECT_EQ(added, std::vector<std::string>{"hana"});

    // Preferences opens a named modal dialog that is still visible once trigger() returns.
    window.findChild<QAction*>("mn_file_preferences")->trigger();
    auto* prefs = window.findChild<QDialog*>("dl_prefs");
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_TRUE(prefs->isModal());
}
