/*
 * Drives the preferences dialog through its fixture and checks what each save, reset, cancel or
 * server refusal leaves in the in-memory settings, in the settings files and on screen. Each test
 * fills fields by object name with open(), type(), field<>() and press(), then reads the result
 * through boxes(), which collects the message boxes raised with the window they sit over, and
 * through dialog(), which is null once the dialog is gone. A refused save keeps the dialog open
 * and writes no file, while a save that passes every check closes it and writes quavern.cfg. The
 * server-driven tests reach the same dialog through dispatch_message and a scripted server instead
 * of the menu.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "app/prefs_save.h"
#include "gui/screenshot.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "prefs_fixture.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;

// Save runs its checks in a fixed order and stops at the first failure, but every value that
// passed a check before it is already in app.settings, even though nothing is written to disk.
TEST_F(PrefsTest, SaveChecksInOrderAndKeepsWhatCameBefore) {
    std::string spaced = dir("my music");
    std::string afile = (home.path / "a file").string();
    std::ofstream(afile) << "x";
    struct Case {
        const char* what;
        // Pairs of field name and text typed after the loop has filled a form that would otherwise
        // save, so each case breaks or changes only the fields it names.
        std::vector<std::pair<const char*, std::string>> typed; // over a valid form
        bool new_user, proxy_on;
        // The exact text of the single box expected over dl_prefs when the save is refused.
        std::string message; // empty: saved and closed
        // Run on app.settings after the case; null when only the message matters.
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
             // Every value checked before the proxy host has already been stored: the connection
             // combo at index 8 is kept as 9 and the server type at index 1 as 2, one more than
             // the index each time.
             EXPECT_EQ(field_text(s.user_name), "alice");
             EXPECT_EQ(stored_password(s.password), "secret");
             EXPECT_EQ(field_text(s.email), "a@b.c");
             EXPECT_EQ(s.link_speed, 9u);
             EXPECT_EQ(field_text(s.server_host), "127.0.0.1");
             EXPECT_EQ(s.server_port, 7777u);
             // The proxy host and mode come after the failing check, so they keep the defaults
             // even though the proxy toggle is on.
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
             // The directory is taken although its name holds a space, and a trailing slash is
             // added when missing.
             EXPECT_EQ(field_text(s.incoming_path), spaced + "/");
             EXPECT_EQ(field_text(s.library_path), spaced + "/");
             // An empty outgoing path falls back to a folder under the home directory.
             EXPECT_EQ(field_text(s.outgoing_path), home.str() + "/.ph/quavern/out/");
             EXPECT_EQ(field_text(s.player_path), "/bin/sh");
             EXPECT_EQ(field_text(s.sounds[0]), afile);
             // A sound file that does not exist is neither stored nor reported, so the value set
             // before the dialog opened stays.
             EXPECT_EQ(field_text(s.sounds[1]), "/old/error.wav"); // kept, silently
             EXPECT_EQ(field_text(s.sounds[2]), "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first lets settings_file() tell whether this case wrote it.
        std::filesystem::remove(user_file(app, "quavern.cfg"));
        make_default_settings(app);
        // Seeds the second sound slot so the case that types a missing sound file can see that the
        // old value survives.
        set_field(app.settings.sounds[1], "/old/error.wav");
        open();
        field<QCheckBox>("tb_prefs_new")->setChecked(c.new_user);
        field<QCheckBox>("tb_prefs_pon")->setChecked(c.proxy_on);
        type("tx_prefs_user", "alice");
        type("tx_prefs_pass", "secret");
        type("tx_prefs_email", "a@b.c");
        // Index 8 is stored as link_speed 9, as the proxy case checks.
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
            // A save that passes makes no box, closes the dialog and writes the file.
            EXPECT_EQ(boxes(), std::vector<Box>{});
            EXPECT_EQ(dialog(), nullptr);
            EXPECT_TRUE(settings_file());
        } else {
            EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", c.message}}));
            EXPECT_NE(dialog(), nullptr);
            EXPECT_FALSE(settings_file());
            // After a refusal the dialog stays open, so Cancel closes it before the next case
            // reopens it.
            handle_event(app, {"bt_prefs_cancel", UiEvent::Click});
        }
        if (c.check) c.check(app.settings);
        // Runs pending deferred deletions so that no dialog from this case is still alive when the
        // next case opens one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(dialog(), nullptr);
    }
}

// A stored password is shown as password_placeholder in a masked field. Saving the placeholder
// unchanged keeps the stored value, and only typed text replaces it.
TEST_F(PrefsTest, PasswordsShowThePlaceholderAndKeepTheStoredOne) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    store_password(app.settings.server_password, "door");
    open();
    for (const char* name : {"tx_prefs_pass", "tx_prefs_spass", "tx_prefs_ppass"})
        EXPECT_EQ(field<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
    EXPECT_EQ(field<QLineEdit>("tx_prefs_pass")->text(), password_placeholder);
    EXPECT_EQ(field<QLineEdit>("tx_prefs_spass")->text(), password_placeholder);
    // No proxy password is stored, so that field starts empty rather than showing the placeholder.
    EXPECT_EQ(field<QLineEdit>("tx_prefs_ppass")->text(), "");
    // Clearing a placeholder field clears the stored server password; the user password is left as
    // it is and still passes its check.
    type("tx_prefs_spass", ""); // a server password may be cleared
    press("bt_prefs_save");
    EXPECT_EQ(boxes(), std::vector<Box>{});
    EXPECT_EQ(stored_password(app.settings.password), "secret");
    EXPECT_EQ(field_text(app.settings.server_password), "");

    open();
    // A cleared password reopens as an empty field, not as the placeholder.
    EXPECT_EQ(field<QLineEdit>("tx_prefs_spass")->text(), "");
    type("tx_prefs_pass", "new one");
    press("bt_prefs_save");
    EXPECT_EQ(stored_password(app.settings.password), "new one");
}

// The length limits apply to typed input: 150 characters typed into the user field leave 99 in the
// record, and 300 typed into the server host leave 199.
TEST_F(PrefsTest, OverLongTextAndPortsOutOfRangeNeverReachTheRecord) {
    open();
    QTest::keyClicks(field<QLineEdit>("tx_prefs_user"), QString(150, 'u'));
    type("tx_prefs_pass", "secret");
    type("tx_prefs_shost", std::string(300, 'h'));
    auto* port = field<QSpinBox>("ni_prefs_sport");
    port->setValue(8888);
    port->findChild<QLineEdit*>()->selectAll();
    // With the text selected, typing "0" would replace 8888; the spin box does not accept 0, so
    // 8888 is what is saved.
    QTest::keyClicks(port, "0");
    auto* proxy_port = field<QSpinBox>("ni_prefs_pport");
    proxy_port->findChild<QLineEdit*>()->selectAll();
    // Typing "6553" is accepted, but the final "6" would make 65536, which is out of range, so
    // 6553 is saved.
    QTest::keyClicks(proxy_port, "65536"); // the last digit is refused
    press("bt_prefs_save");
    EXPECT_EQ(boxes(), std::vector<Box>{});
    EXPECT_EQ(field_text(app.settings.user_name), std::string(99, 'u'));
    EXPECT_EQ(field_text(app.settings.server_host), std::string(199, 'h'));
    EXPECT_EQ(app.settings.server_port, 8888u); // "0" is not a port
    EXPECT_EQ(app.settings.proxy_port, 6553u);
}

// Reset puts the defaults into app.settings at once and refills the open dialog from them. Cancel
// then drops only what was typed afterwards, and no file is written.
TEST_F(PrefsTest, ResetThenCancelLeavesTheDefaultsInMemory) {
    set_field(app.settings.user_name, "alice");
    app.settings.link_speed = 4;
    open();
    // Reset is pressed while another page is showing, not the user page.
    field<QTabWidget>("pg_prefs")->setCurrentIndex(2);
    press("bt_prefs_reset");
    ASSERT_NE(dialog(), nullptr); // stays open, refilled
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "");
    // In the defaults link_speed is 0, which leaves the connection combo with no selection (index
    // -1).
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

// A refusal from the server opens the preferences dialog filled from the settings, with the
// server's message in a box over it.
TEST_F(PrefsTest, ServerRefusalsOpenTheDialogWithTheirMessageOverIt) {
    set_field(app.settings.user_name, "taken");
    app.settings.new_user = 1;
    // The arguments are passed to dispatch_message as the refusal of a new user name and produce
    // the message checked below.
    dispatch_message(app, 0, 9, "");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(field<QLineEdit>("tx_prefs_user")->text(), "taken");
    EXPECT_EQ(boxes(),
              (std::vector<Box>{
                  {"dl_prefs", "This user name is already registered. Choose a new one."}}));
    // A second refusal while it is open refills the same dialog.
    dispatch_message(app, 16, 0, "invalid password");
    // The second refusal reuses the open dialog instead of adding one, so exactly one dl_prefs
    // child exists.
    EXPECT_EQ(window.findChildren<QDialog*>("dl_prefs").size(), 1);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You password is wrong. Try again."}}));
}

// A first run goes end to end: the user is set up through the menu, the app connects to a local
// scripted server, and the server's refusal reopens the dialog with the password shown as the
// placeholder.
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
    // Return in the password field saves with the form as it stands, since the new-user toggle is
    // off and no e-mail is needed.
    QTest::keyClick(field<QLineEdit>("tx_prefs_pass"), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(dialog(), nullptr);
    EXPECT_TRUE(settings_file());

    auto* connect = window.findChild<QAction*>("mn_file_connect");
    // The File menu's aboutToShow is emitted by hand so that the Connect action's enabled state is
    // refreshed, as it would be when the menu opens.
    Q_EMIT window.findChild<QMenu*>("mn_file")->aboutToShow();
    ASSERT_TRUE(connect->isEnabled());
    connect->trigger();
    ASSERT_TRUE(run_until([&] { return !server.frames().empty(); }, step));
    EXPECT_EQ(server.frames()[0].type, 2);
    // rfind from position 0 is a prefix test: the payload of the first frame must begin with the
    // user name, the typed password and a space.
    EXPECT_EQ(server.frames()[0].payload.rfind("alice wrong ", 0), 0u);

    server.send_frame(0, "Invalid Password");
    ASSERT_TRUE(run_until([&] { return dialog() != nullptr; }, step));
    EXPECT_EQ(boxes(), (std::vector<Box>{{"dl_prefs", "You password is wrong. Try again."}}));
    // The wrong password is now stored, so the reopened dialog shows the placeholder instead of
    // the text.
    EXPECT_EQ(field<QLineEdit>("tx_prefs_pass")->text(), password_placeholder);
}

// Saves one screenshot of the dialog for each tab page and checks that there are eight pages, with
// their titles in this order.
TEST_F(PrefsTest, EveryPaneScreenshot) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    open();
    auto* tabs = field<QTabWidget>("pg_prefs");
    for (int pane = 0; pane < tabs->count(); ++pane) {
        tabs->setCurrentIndex(pane);
        // The page number goes into the file name, so each page gets its own image: dl_prefs_0,
        // dl_prefs_1 and so on.
        EXPECT_TRUE(save_screenshot(*dialog(), QStringLiteral("dl_prefs_%1").arg(pane))) << pane;
    }
    QStringList titles;
    for (int pane = 0; pane < tabs->count(); ++pane)
        titles << tabs->tabText(pane);
    EXPECT_EQ(titles, QStringList({"User", "Server", "Proxy", "Sounds", "Options", "More", "Paths",
                                   "Sharing"}));
}

// On the sharing page the defaults are 6699, 4 slots, 1 upload per user and an unlimited rate. Tab
// visits the four spin boxes and then Cancel, a save that breaks a limit is refused, and a save
// that passes stores the values and indexes the outgoing folder again.
TEST_F(PrefsTest, SharingPaneWorksFromTheKeyboardAndSavingIndexesAgain) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    std::string folder = field_text(app.settings.outgoing_path);
    open();
    auto* tabs = field<QTabWidget>("pg_prefs");
    tabs->setCurrentWidget(field<QWidget>("pn_prefs_sharing"));
    QApplication::setActiveWindow(dialog());
    field<QCheckBox>("tb_prefs_share")->setFocus();
    EXPECT_TRUE(field<QCheckBox>("tb_prefs_share")->isChecked());
    EXPECT_EQ(field<QSpinBox>("ni_prefs_dport")->value(), 6699);
    EXPECT_EQ(field<QSpinBox>("ni_prefs_uslots")->value(), 4);
    EXPECT_EQ(field<QSpinBox>("ni_prefs_uuser")->value(), 1);
    // A rate of no limit is shown as the text "No limit" rather than as a number.
    EXPECT_EQ(field<QSpinBox>("ni_prefs_urate")->text(), "No limit");
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"ni_prefs_dport", "ni_prefs_uslots", "ni_prefs_uuser",
                                        "ni_prefs_urate", "bt_prefs_cancel"}));
    // Focusing the box and selecting its text first means the typed digits replace the old value
    // instead of being added to it.
    auto retype = [](QSpinBox* box, const char* text) {
        box->setFocus();
        box->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(box, text);
    };
    retype(field<QSpinBox>("ni_prefs_dport"), "7000");
    retype(field<QSpinBox>("ni_prefs_uslots"), "2");
    retype(field<QSpinBox>("ni_prefs_uuser"), "3");
    // Return saves from a spin box; 3 uploads per user against 2 slots is refused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(boxes(), (std::vector<Box>{
                           {"dl_prefs", "Uploads per user can not be more than upload slots !"}}));

    // The file is written after the dialog opened, so only indexing done by the save can find it.
    write_bytes(folder + "song.txt", "la la");
    retype(field<QSpinBox>("ni_prefs_uuser"), "2");
    retype(field<QSpinBox>("ni_prefs_urate"), "64");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(app.settings.data_port, 7000u);
    EXPECT_EQ(app.settings.upload_slots, 2u);
    EXPECT_EQ(app.settings.uploads_per_user, 2u);
    EXPECT_EQ(app.settings.upload_rate_kb, 64u);
    // Saving indexed the folder again: the file put there meanwhile is shared.
    EXPECT_NE(find_shared(app.share, "C:\\Shared\\song.txt"), nullptr);
}

// The channel list is kept apart from quavern.cfg, as one line in quavern.ini.
TEST_F(PrefsTest, ChannelsToJoinAreKeptInTheirOwnFile) {
    set_field(app.settings.user_name, "alice");
    store_password(app.settings.password, "secret");
    app.extra.join_channels = "#a";
    open();
    EXPECT_EQ(field<QLineEdit>("tx_prefs_channels")->text(), "#a");
    std::string many;
    // 21 names, one more than the limit of 20 named in the message.
    for (int i = 0; i < 21; ++i)
        many += "#c" + std::to_string(i) + " ";
    type("tx_prefs_channels", many);
    press("bt_prefs_save");
    EXPECT_EQ(boxes(),
              (std::vector<Box>{{"dl_prefs", "Channels: at most 20 names of 64 characters !"}}));
    EXPECT_FALSE(settings_file()); // refused before anything was kept
    // Extra spaces are dropped: leading and trailing ones removed, and runs between names cut to
    // one.
    type("tx_prefs_channels", "  #music   #Talk ");
    press("bt_prefs_save");
    EXPECT_EQ(boxes(), std::vector<Box>{});
    EXPECT_EQ(app.extra.join_channels, "#music #Talk");
    EXPECT_EQ(read_bytes(user_file(app, "quavern.ini")), "channels=#music #Talk\n");
    // quavern.cfg is still written by the same save, and its size is checked against a single
    // expected value.
    EXPECT_EQ(std::filesystem::file_size(user_file(app, "quavern.cfg")), 7976u);
}
