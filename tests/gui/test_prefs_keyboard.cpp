/*
 * Drives the preferences dialog from the keyboard and checks the toggles whose effect comes at
 * once on save, using the same PrefsTest fixture helpers as the dialog tests. The tests cover
 * focus order, Return and the Alt accelerators, page changes with Ctrl keys, and the stay-on-top,
 * launcher, workspace, player and proxy toggles. A further test checks the frame sent when a new
 * user is saved while a connection is up. Each test fills fields by object name and reads back
 * app.settings, the main window, the launcher file or a socket.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>

#include "app/launcher.h"
#include "net/wire.h"
#include "prefs_fixture.h"

using namespace quavern;
using namespace quavern::test;

TEST_F(PrefsTest, KeyboardOpensOnUserTabsInOrderAndReturnSaves) {
    open();
    QDialog* d = dialog();
    // Window modality blocks input only to the main window, not to the whole application.
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    QApplication::setActiveWindow(d);
    EXPECT_EQ(field<QTabWidget>("pg_prefs")->currentIndex(), 0);
    // The dialog opens on the first page with the user name field focused.
    EXPECT_EQ(QApplication::focusWidget(), field<QLineEdit>("tx_prefs_user"));
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // Tab moves from the user page's fields straight to the buttons, Cancel and then Reset.
    EXPECT_EQ(order, (std::vector<std::string>{"tx_prefs_pass", "tx_prefs_email", "cb_prefs_conn",
                                               "bt_prefs_cancel", "bt_prefs_reset"}));

    // Return in a field presses Save, with its checks.
    field<QLineEdit>("tx_prefs_user")->setFocus();
    QTest::keyClick(field<QLineEdit>("tx_prefs_user"), Qt::Key_Return);
    // The dialog opened with no stored user name, so the first Return fails the user-name check.
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You must specify a user name !"}}));
    QTest::keyClicks(field<QLineEdit>("tx_prefs_user"), "alice");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "secret");
    // After the user name, Tab moves focus to the password field and Return saves; the new-user
    // toggle is off, so no e-mail is needed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(field_text(app.settings.user_name), "alice");

    // Alt+R resets, Alt+C cancels, Alt+S saves. An accelerator animates the button's press
    // before it clicks, so each waits for its effect (the bound only ends a hang).
    auto alt = [this](Qt::Key key, const std::function<bool()>& done) {
        QApplication::setActiveWindow(dialog());
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        // Waits in 10 ms slices, at most 3000 of them or about 30 s, until done() holds.
        for (int i = 0; i < 3000 && !done(); ++i) {
            QTest::qWait(10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    open();
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "alice");
    alt(Qt::Key_R, [&] { return field<QLineEdit>("tx_prefs_user")->text().isEmpty(); });
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "");
    // Reset already put the defaults into memory, so after this Cancel the next open starts with
    // an empty user name, and Alt+S then fails the user-name check.
    alt(Qt::Key_C, [&] { return dialog() == nullptr; });
    EXPECT_EQ(dialog(), nullptr);
    open();
    alt(Qt::Key_S, [] { // a message box is up (boxes() would close it)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "dl_imsg" && w->isVisible()) return true;
        return false;
    });
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You must specify a user name !"}}));
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp go round every page, each press from
// the field the last page change left focused (a combo box, a toggle, a text field, a button).
TEST_F(PrefsTest, CtrlTabAndCtrlPageKeysTurnPagesFromAnyField) {
    open();
    QApplication::setActiveWindow(dialog());
    auto* pages = field<QTabWidget>("pg_prefs");
    // n is the number of pages; each round presses the key n + 1 times, so it must go all the way
    // round and past the start.
    const int n = pages->count();
    struct Keys {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Both Backtab with Ctrl+Shift and Tab with Ctrl+Shift step back one page.
    for (Keys k : {Keys{Qt::Key_Tab, ctrl, 1}, Keys{Qt::Key_Backtab, ctrl | Qt::ShiftModifier, -1},
                   Keys{Qt::Key_Tab, ctrl | Qt::ShiftModifier, -1}, Keys{Qt::Key_PageDown, ctrl, 1},
                   Keys{Qt::Key_PageUp, ctrl, -1}}) {
        for (const char* start : {"tx_prefs_user", "cb_prefs_conn", "bt_prefs_reset"}) {
            pages->setCurrentIndex(0);
            field<QWidget>(start)->setFocus();
            std::vector<int> seen, wanted;
            std::vector<std::string> from;
            for (int i = 1; i <= n + 1; ++i) {
                from.push_back(QApplication::focusWidget()->objectName().toStdString());
                QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
                seen.push_back(pages->currentIndex());
                // The page expected after i presses, wrapped into range: with 8 pages and a step
                // of -1, the first press gives ((-1 % 8) + 8) % 8 = 7, the last page.
                wanted.push_back(((k.step * i) % n + n) % n);
            }
            EXPECT_EQ(seen, wanted) << k.key << " from " << start;
            // The round passed through fields of several kinds, "Type:" among them.
            if (k.step == 1 && std::string(start) == "tx_prefs_user") {
                // from[1] is the focus after the first Ctrl+Tab from the user field, which is a
                // field on the second page.
                EXPECT_EQ(from[1], "cb_prefs_stype");
            }
        }
    }
}

// Saving applies these toggles to the running app: stay-on-top, the launcher file and all
// workspaces take effect at once, while the internal player only brings a note asking for a
// restart.
TEST_F(PrefsTest, TogglesThatActAtOnce) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    auto save_with = [&](const char* toggle, bool on) {
        open();
        field<QCheckBox>(toggle)->setChecked(on);
        press("bt_prefs_save");
        EXPECT_EQ(dialog(), nullptr) << toggle;
    };
    save_with("tb_prefs_front", true);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing the window flags must leave the main window shown.
    EXPECT_TRUE(window.isVisible());
    save_with("tb_prefs_front", false);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    save_with("tb_prefs_autostart", true);
    EXPECT_TRUE(std::filesystem::exists(launcher_file(app)));
    save_with("tb_prefs_autostart", false);
    EXPECT_FALSE(std::filesystem::exists(launcher_file(app)));
    EXPECT_EQ(boxes(), std::vector<Box>{});

    // Every workspace at once, so no restart note; offscreen, where no window manager can do
    // it, the toggle says why it is greyed.
    open();
    // The toggle is enabled, and has no tooltip, exactly when workspaces are offered.
    EXPECT_EQ(field<QCheckBox>("tb_prefs_follow")->isEnabled(),
              ui::MainWindow::workspaces_offered());
    EXPECT_EQ(field<QCheckBox>("tb_prefs_follow")->toolTip().isEmpty(),
              ui::MainWindow::workspaces_offered());
    press("bt_prefs_cancel");
    save_with("tb_prefs_follow", true);
    EXPECT_TRUE(window.on_all_workspaces());
    EXPECT_EQ(app.settings.follow_console, 1u);
    save_with("tb_prefs_follow", false);
    EXPECT_FALSE(window.on_all_workspaces());
    save_with("tb_prefs_eplayer", true);
    save_with("tb_prefs_eplayer", false);
    // With the dialog closed the notes go over wn_base; sorted() lets them match in either order.
    EXPECT_EQ(boxes(),
              sorted({{"wn_base", "You need to restart Quavern to disable the internal player !"},
                      {"wn_base", "You need to restart Quavern to enable the internal player !"}}));

    // A note does not stop the checks after it; with the dialog kept open it goes over the
    // dialog, the one window that takes clicks.
    open();
    field<QCheckBox>("tb_prefs_eplayer")->setChecked(true);
    type("tx_prefs_ipath", "relative");
    press("bt_prefs_save");
    EXPECT_EQ(boxes(),
              sorted({{"dl_prefs", "You need to restart Quavern to disable the internal player !"},
                      {"dl_prefs", "Your incoming path must be absolute ( start with a / ) !"}}));
    // The player toggle is checked before the incoming path, so its value is stored although the
    // save is refused.
    EXPECT_EQ(app.settings.external_player, 1u);
}

// Proxy modes: SOCKS 5 is kept as 2, the first version entry as 1, and a proxy turned off as 0,
// whatever version is chosen.
TEST_F(PrefsTest, ProxyVersionChoosesSocksFiveAndKeepsIt) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    set_field(app.settings.proxy_host, "127.0.0.1");
    app.settings.proxy_mode = 2;
    open();
    EXPECT_TRUE(field<QCheckBox>("tb_prefs_pon")->isChecked());
    EXPECT_EQ(field<QComboBox>("cb_prefs_pver")->currentText(), "SOCKS 5");
    press("bt_prefs_save");
    EXPECT_EQ(app.settings.proxy_mode, 2u);
    open();
    field<QComboBox>("cb_prefs_pver")->setCurrentIndex(0);
    press("bt_prefs_save");
    EXPECT_EQ(app.settings.proxy_mode, 1u);
    open();
    field<QCheckBox>("tb_prefs_pon")->setChecked(false);
    press("bt_prefs_save");
    EXPECT_EQ(app.settings.proxy_mode, 0u);
}

// Saving a new user while connected sends a frame that carries the nick, and the test reads it
// from the other end of a local socket pair.
TEST_F(PrefsTest, NewUserSavedWhileConnectedChecksTheNick) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    app.nap.socket = pair[0];
    // Both connection states save with the same new user, and the dialog closes each time.
    for (int state : {nap_logged_in, nap_connected}) {
        app.nap.state = state;
        open();
        field<QCheckBox>("tb_prefs_new")->setChecked(true);
        type("tx_prefs_user", "newbie");
        type("tx_prefs_pass", "pw");
        type("tx_prefs_email", "n@b.c");
        press("bt_prefs_save");
        EXPECT_EQ(dialog(), nullptr);
    }
    char frame[64];
    // MSG_DONTWAIT reads whatever is waiting, up to 64 bytes, without blocking; on error n is
    // negative and is clamped to an empty string.
    ssize_t n = recv(pair[1], frame, sizeof frame, MSG_DONTWAIT);
    // What is waiting after both saves must be exactly one frame for "newbie".
    EXPECT_EQ(std::string(frame, std::size_t(std::max<ssize_t>(n, 0))), build_frame(7, "newbie"));
    // The socket field is cleared before both ends are closed, so app.nap no longer holds a
    // descriptor that has been closed.
    app.nap.socket = 0;
    close(pair[0]);
    close(pair[1]);
}
