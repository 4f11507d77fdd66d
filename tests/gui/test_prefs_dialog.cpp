#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/launcher.h"
#include "app/prefs_save.h"
#include "core/settings.h"
#include "gui_app.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct Box {
    std::string parent, text;
    auto operator<=>(const Box&) const = default;
};

void PrintTo(const Box& b, std::ostream* out) {
    *out << "{" << b.parent << ", " << b.text << "}";
}

std::vector<Box> sorted(std::vector<Box> boxes) {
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

} // namespace

TEST_F(PrefsTest, SaveChecksInOrderAndKeepsWhatCameBefore) {
    std::string spaced = dir("my music");
    std::string afile = (home.path / "a file").string();
    std::ofstream(afile) << "x";
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> typed; // over a valid form
        bool new_user, proxy_on;
        std::string message; // empty: saved and closed
        std::function<void(const Settings&)> check;
    };
    const Case cases[] = {
        {"no user",
         {{"tx_prefs_user", ""}},
         true,
         false,
         "You must specify a user name !",
         [](const Settings& s) { EXPECT_EQ(s.new_user, 1u); }},
        {"no password",
         {{"tx_prefs_pass", ""}},
         false,
         false,
         "You must specify a password !",
         [](const Settings& s) { EXPECT_EQ(field_text(s.user_name), "alice"); }},
        {"new user without e-mail",
         {{"tx_prefs_email", ""}},
         true,
         false,
         "You must specify an e-mail !",
         nullptr},
        {"old user without e-mail",
         {{"tx_prefs_email", ""}},
         false,
         false,
         "",
         [](const Settings& s) { EXPECT_EQ(field_text(s.email), ""); }},
        {"no server host",
         {{"tx_prefs_shost", ""}},
         false,
         false,
         "You must specify a server host !",
         [](const Settings& s) { EXPECT_EQ(s.server_type, 2u); }},
        {"proxy without host",
         {{"tx_prefs_phost", ""}},
         false,
         true,
         "You must specify a proxy host !",
         [](const Settings& s) {
             EXPECT_EQ(field_text(s.user_name), "alice");
             EXPECT_EQ(stored_password(s.password), "secret");
             EXPECT_EQ(field_text(s.email), "a@b.c");
             EXPECT_EQ(s.link_speed, 9u);
             EXPECT_EQ(field_text(s.server_host), "127.0.0.1");
             EXPECT_EQ(s.server_port, 7777u);
             EXPECT_EQ(field_text(s.proxy_host), "");
             EXPECT_EQ(s.proxy_mode, 0u);
         }},
        {"relative incoming",
         {{"tx_prefs_ipath", "in/"}},
         false,
         false,
         "Your incoming path must be absolute ( start with a / ) !",
         nullptr},
        {"incoming is a file",
         {{"tx_prefs_ipath", afile}},
         false,
         false,
         "Your incoming path doesn't exist !",
         nullptr},
        {"relative outgoing",
         {{"tx_prefs_opath", "out"}},
         false,
         false,
         "Your outgoing path must be absolute ( start with a / ) !",
         nullptr},
        {"missing library",
         {{"tx_prefs_lpath", "/no/such/dir"}},
         false,
         false,
         "Your library path doesn't exist !",
         nullptr},
        {"relative player",
         {{"tx_prefs_ppath", "bin/sh"}},
         false,
         false,
         "Your player path must be absolute ( start with a / ) !",
         nullptr},
        {"missing player",
         {{"tx_prefs_ppath", "/no/such/player"}},
         false,
         false,
         "Your player can not be found !",
         nullptr},
        {"player is a directory",
         {{"tx_prefs_ppath", spaced}},
         false,
         false,
         "Your player can not be found !",
         nullptr},
        {"paths with spaces, sounds",
         {{"tx_prefs_ipath", spaced},
          {"tx_prefs_lpath", spaced + "/"},
          {"tx_prefs_opath", ""},
          {"tx_prefs_sddone", afile},
          {"tx_prefs_sderr", "/no/such.wav"},
          {"tx_prefs_sdmsg", ""}},
         false,
         false,
         "",
         [&](const Settings& s) {
             EXPECT_EQ(field_text(s.incoming_path), spaced + "/");
             EXPECT_EQ(field_text(s.library_path), spaced + "/");
             EXPECT_EQ(field_text(s.outgoing_path), home.str() + "/.ph/quavern/out/");
             EXPECT_EQ(field_text(s.player_path), "/bin/sh");
             EXPECT_EQ(field_text(s.sounds[0]), afile);
             EXPECT_EQ(field_text(s.sounds[1]), "/old/error.wav"); // kept, silently
             EXPECT_EQ(field_text(s.sounds[2]), "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(user_file(app, "quavern.cfg"));
        make_default_settings(app);
        set_field(app.settings.sounds[1], "/old/error.wav");
        open();
        field<QCheckBox>("tb_prefs_new")->setChecked(c.new_user);
        field<QCheckBox>("tb_prefs_pon")->setChecked(c.proxy_on);
        type("tx_prefs_user", "alice");
        type("tx_prefs_pass", "secret");
        type("tx_prefs_email", "a@b.c");
        field<QComboBox>("cb_prefs_conn")->setCurrentIndex(8); // DSL
        field<QComboBox>("cb_prefs_stype")->setCurrentIndex(1);
        type("tx_prefs_shost", "127.0.0.1");
        field<QSpinBox>("ni_prefs_sport")->setValue(7777);
        type("tx_prefs_phost", "127.0.0.1");
        type("tx_prefs_ppath", "/bin/sh");
        for (const auto& [name, text] : c.typed)
            type(name, text);
        press("bt_prefs_save");
        if (c.message.empty()) {
            EXPECT_EQ(boxes(), std::vector<Box>{});
            EXPECT_EQ(dialog(), nullptr);
            EXPECT_TRUE(settings_file());
        } else {
            EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", c.message}}));
            EXPECT_NE(dialog(), nullptr);
            EXPECT_FALSE(settings_file());
            handle_event(app, {"bt_prefs_cancel", UiEvent::Click});
        }
        if (c.check) c.check(app.settings);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(dialog(), nullptr);
    }
}

TEST_F(PrefsTest, PasswordsShowThePlaceholderAndKeepTheStoredOne) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    store_password(app.settings.server_password, "door");
    open();
    for (const char* name : {"tx_prefs_pass", "tx_prefs_spass", "tx_prefs_ppass"})
        EXPECT_EQ(field<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
    EXPECT_EQ(field<QLineEdit>("tx_prefs_pass")->text(), password_placeholder);
    EXPECT_EQ(field<QLineEdit>("tx_prefs_spass")->text(), password_placeholder);
    EXPECT_EQ(field<QLineEdit>("tx_prefs_ppass")->text(), "");
    type("tx_prefs_spass", ""); // a server password may be cleared
    press("bt_prefs_save");
    EXPECT_EQ(boxes(), std::vector<Box>{});
    EXPECT_EQ(stored_password(app.settings.password), "secret");
    EXPECT_EQ(field_text(app.settings.server_password), "");

    open();
    EXPECT_EQ(field<QLineEdit>("tx_prefs_spass")->text(), "");
    type("tx_prefs_pass", "new one");
    press("bt_prefs_save");
    EXPECT_EQ(stored_password(app.settings.password), "new one");
}

TEST_F(PrefsTest, OverLongTextAndPortsOutOfRangeNeverReachTheRecord) {
    open();
    QTest::keyClicks(field<QLineEdit>("tx_prefs_user"), QString(150, 'u'));
    type("tx_prefs_pass", "secret");
    type("tx_prefs_shost", std::string(300, 'h'));
    auto* port = field<QSpinBox>("ni_prefs_sport");
    port->setValue(8888);
    port->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(port, "0");
    auto* proxy_port = field<QSpinBox>("ni_prefs_pport");
    proxy_port->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(proxy_port, "65536");
    press("bt_prefs_save");
    EXPECT_EQ(boxes(), std::vector<Box>{});
    EXPECT_EQ(field_text(app.settings.user_name), std::string(99, 'u'));
    EXPECT_EQ(field_text(app.settings.server_host), std::string(199, 'h'));
    EXPECT_EQ(app.settings.server_port, 8888u); // "0" is not a port
    EXPECT_GE(app.settings.proxy_port, 1u);
    EXPECT_LE(app.settings.proxy_port, 65535u);
}

TEST_F(PrefsTest, ResetThenCancelLeavesTheDefaultsInMemory) {
    set_field(app.settings.user_name, "alice");
    app.settings.link_speed = 4;
    open();
    field<QTabWidget>("pg_prefs")->setCurrentIndex(2);
    press("bt_prefs_reset");
    ASSERT_NE(dialog(), nullptr); // stays open, refilled
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "");
    EXPECT_EQ(field<QComboBox>("cb_prefs_conn")->currentIndex(), -1);
    type("tx_prefs_user", "typed, then canceled");
    press("bt_prefs_cancel");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(field_text(app.settings.user_name), "");
    EXPECT_EQ(app.settings.link_speed, 0u);
    EXPECT_FALSE(settings_file());

    // Escape and the window manager's close are Cancel too.
    for (int way = 0; way < 2; ++way) {
        open();
        type("tx_prefs_user", "bob");
        if (way == 0)
            QTest::keyClick(field<QLineEdit>("tx_prefs_user"), Qt::Key_Escape);
        else
            dialog()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog(), nullptr) << way;
        EXPECT_EQ(field_text(app.settings.user_name), "") << way;
    }
}

TEST_F(PrefsTest, KeyboardOpensOnUserTabsInOrderAndReturnSaves) {
    open();
    QDialog* d = dialog();
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    QApplication::setActiveWindow(d);
    EXPECT_EQ(field<QTabWidget>("pg_prefs")->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), field<QLineEdit>("tx_prefs_user"));
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"tx_prefs_pass", "tx_prefs_email", "cb_prefs_conn",
                                               "bt_prefs_cancel", "bt_prefs_reset"}));

    // Return in a field presses Save, with its checks.
    field<QLineEdit>("tx_prefs_user")->setFocus();
    QTest::keyClick(field<QLineEdit>("tx_prefs_user"), Qt::Key_Return);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You must specify a user name !"}}));
    QTest::keyClicks(field<QLineEdit>("tx_prefs_user"), "alice");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "secret");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(field_text(app.settings.user_name), "alice");

    // Alt+R resets, Alt+C cancels, Alt+S saves.
    auto alt = [this](Qt::Key key) {
        QApplication::setActiveWindow(dialog());
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QTest::qWait(200); // an accelerator animates the button's press first
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    open();
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "alice");
    alt(Qt::Key_R);
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "");
    alt(Qt::Key_C);
    EXPECT_EQ(dialog(), nullptr);
    open();
    alt(Qt::Key_S);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You must specify a user name !"}}));
}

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
    EXPECT_TRUE(window.isVisible());
    save_with("tb_prefs_front", false);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    save_with("tb_prefs_autostart", true);
    EXPECT_TRUE(std::filesystem::exists(launcher_file(app)));
    save_with("tb_prefs_autostart", false);
    EXPECT_FALSE(std::filesystem::exists(launcher_file(app)));
    EXPECT_EQ(boxes(), std::vector<Box>{});

    const std::string follow =
        "Because of a bug, Restart Quavern to enable/disable \"Follow ...\" option !";
    save_with("tb_prefs_follow", true);
    save_with("tb_prefs_follow", true); // unchanged: no note
    save_with("tb_prefs_follow", false);
    save_with("tb_prefs_eplayer", true);
    save_with("tb_prefs_eplayer", false);
    EXPECT_EQ(boxes(),
              sorted({{"wn_base", follow},
                      {"wn_base", follow},
                      {"wn_base", "You need to restart Quavern to disable the internal player !"},
                      {"wn_base", "You need to restart Quavern to enable the internal player !"}}));

    // A note does not stop the checks after it.
    open();
    field<QCheckBox>("tb_prefs_follow")->setChecked(true);
    type("tx_prefs_ipath", "relative");
    press("bt_prefs_save");
    EXPECT_EQ(boxes(),
              sorted({{"wn_base", follow},
                      {"dl_prefs", "Your incoming path must be absolute ( start with a / ) !"}}));
    EXPECT_EQ(app.settings.follow_console, 1u);
}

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

TEST_F(PrefsTest, NewUserSavedWhileConnectedChecksTheNick) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    app.nap.socket = pair[0];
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
    ssize_t n = recv(pair[1], frame, sizeof frame, MSG_DONTWAIT);
    EXPECT_EQ(std::string(frame, std::size_t(std::max<ssize_t>(n, 0))), build_frame(7, "newbie"));
    app.nap.socket = 0;
    close(pair[0]);
    close(pair[1]);
}

TEST_F(PrefsTest, ServerRefusalsOpenTheDialogWithTheirMessageOverIt) {
    set_field(app.settings.user_name, "taken");
    app.settings.new_user = 1;
    dispatch_message(app, 0, 9, "");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "taken");
    EXPECT_EQ(boxes(),
              (std::vector<Box>{
                  {"dl_prefs", "This user name is already registered. Choose a new one."}}));
    // A second refusal while it is open refills the same dialog.
    dispatch_message(app, 16, 0, "invalid password");
    EXPECT_EQ(window.findChildren<QDialog*>("dl_prefs").size(), 1);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You password is wrong. Try again."}}));
}

TEST_F(PrefsTest, AFreshUserSetsUpConnectsAndIsAskedAgainOnARefusal) {
    ScriptedServer server;
    auto step = [&] {
        connection_step(app);
        server.poll();
    };
    window.findChild<QAction*>("mn_file_preferences")->trigger();
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClicks(field<QLineEdit>("tx_prefs_user"), "alice");
    QTest::keyClicks(field<QLineEdit>("tx_prefs_pass"), "wrong");
    field<QComboBox>("cb_prefs_stype")->setCurrentIndex(1);
    type("tx_prefs_shost", "127.0.0.1");
    field<QSpinBox>("ni_prefs_sport")->setValue(server.port());
    field<QLineEdit>("tx_prefs_pass")->setFocus();
    QTest::keyClick(field<QLineEdit>("tx_prefs_pass"), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(dialog(), nullptr);
    EXPECT_TRUE(settings_file());

    auto* connect = window.findChild<QAction*>("mn_file_connect");
    Q_EMIT window.findChild<QMenu*>("mn_file")->aboutToShow();
    ASSERT_TRUE(connect->isEnabled());
    connect->trigger();
    ASSERT_TRUE(run_until([&] { return !server.frames().empty(); }, step));
    EXPECT_EQ(server.frames()[0].type, 2);
    EXPECT_EQ(server.frames()[0].payload.rfind("alice wrong ", 0), 0u);

    server.send_frame(0, "Invalid Password");
    ASSERT_TRUE(run_until([&] { return dialog() != nullptr; }, step));
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You password is wrong. Try again."}}));
    EXPECT_EQ(field<QLineEdit>("tx_prefs_pass")->text(), password_placeholder);
}

TEST_F(PrefsTest, EveryPaneScreenshot) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    open();
    auto* tabs = field<QTabWidget>("pg_prefs");
    QDir().mkpath(QUAVERN_BINARY_DIR "/screenshots");
    for (int pane = 0; pane < tabs->count(); ++pane) {
        tabs->setCurrentIndex(pane);
        QString path = QStringLiteral(QUAVERN_BINARY_DIR "/screenshots/dl_prefs_%1.png").arg(pane);
        EXPECT_TRUE(dialog()->grab().save(path)) << path.toStdString();
    }
    QStringList titles;
    for (int pane = 0; pane < tabs->count(); ++pane)
        titles << tabs->tabText(pane);
    EXPECT_EQ(titles,
              QStringList({"User", "Server", "Proxy", "Sounds", "Options", "More", "Paths"}));
}
