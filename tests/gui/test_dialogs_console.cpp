/*
 * Drives the App's dialogs and console views inside the real window: the ask dialog's size, layout
 * and keyboard answers, its refusal of a nested ask, message boxes open side by side, the status
 * console trimmed to a byte bound, input history, message windows, clipboard copying, Ctrl-click
 * and right-click events, socket notifiers that wake the pump, and the file selector. Modal calls
 * such as ask_dialog and select_file block in their own event loop, so tests queue their actions
 * on zero-delay timers, which fire once the dialog is up, and then check what the modal call
 * returned.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/console_handlers.h"
#include "core/console.h"
#include "core/console_input.h"
#include "core/dialogs.h"
#include "core/message_windows.h"
#include "gui_app.h"
#include "message_window.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct DialogsTest : ::testing::Test, GuiFixture {
    // Runs `act` on the ask dialog once it is up.
    void when_asked(std::function<void(QDialog&)> act) {
        // A zero timer fires inside the modal loop that ask_dialog runs, so the dialog already
        // exists; an ASSERT here only returns from this lambda.
        QTimer::singleShot(0, [this, act] {
            QDialog* d = view.ask_window();
            ASSERT_NE(d, nullptr);
            act(*d);
        });
    }
};

} // namespace

TEST_F(DialogsTest, AskDialogSizesItselfAndAnswersWithTheButton) {
    AskRequest bare;
    bare.title = "Title";
    bare.button1 = "OK";
    when_asked([](QDialog& d) {
        // A dialog with only a title and one button is 300 wide and 36 high.
        EXPECT_EQ(d.height(), 36);
        EXPECT_EQ(d.width(), 300);
        EXPECT_GE(d.x(), 0);
        d.findChild<QPushButton*>("bt_ask1")->click();
    });
    // Buttons are counted from 0, so button1 answers 0.
    EXPECT_EQ(view.ask_dialog(bare).button, 0);

    AskRequest prompt;
    prompt.title = "Rename";
    prompt.message = "Enter the new name:";
    prompt.text = "old.mp3";
    prompt.button1 = "Rename";
    prompt.button2 = "Cancel";
    int ticks = 0;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] { ++ticks; });
    // A 1 ms timer counts ticks while ask_dialog waits, to show the modal wait keeps other timers
    // running.
    pump.start(1);
    int nested = 0;
    when_asked([&](QDialog& d) {
        EXPECT_EQ(d.height(), 92);
        EXPECT_EQ(d.findChild<QPushButton*>("bt_ask2")->geometry(), QRect(235, 61, 60, 26));
        // Asking again while this dialog is open returns -1 at once, without showing a second
        // dialog.
        nested = view.ask_dialog(prompt).button; // a second one is refused at once
        auto* field = d.findChild<QLineEdit*>("tx_ask");
        // The initial text is preselected, so the typed keys replace it and the field reads
        // new.mp3, not old.mp3new.mp3.
        EXPECT_EQ(field->selectedText(), "old.mp3");
        QTest::keyClicks(field, "new.mp3");
        // Delaying Return keeps the dialog up for about 30 ms, long enough for the 1 ms timer to
        // tick within the wait.
        QTimer::singleShot(30, [field] { QTest::keyClick(field, Qt::Key_Return); });
    });
    AskAnswer a = view.ask_dialog(prompt);
    EXPECT_EQ(a.button, 0); // Enter counts as the first button
    EXPECT_EQ(a.text, "new.mp3");
    EXPECT_EQ(nested, -1);
    EXPECT_GT(ticks, 0); // timers kept running inside the modal wait
    // After the answer no ask dialog remains.
    EXPECT_EQ(view.ask_window(), nullptr);

    // Rejecting the dialog, as Escape or closing would, answers -1 and returns the text unchanged.
    when_asked([](QDialog& d) { d.reject(); });
    a = view.ask_dialog(prompt);
    EXPECT_EQ(a.button, -1);
    EXPECT_EQ(a.text, "old.mp3"); // no button: the initial text
}

// Return presses the button that has the focus, the first one at the start; in a prompt, Return
// in the field is the first button, pressed once.
TEST_F(DialogsTest, ReturnPressesTheFocusedButton) {
    AskRequest question;
    question.title = "New Version";
    question.message = "There is a new version of Quavern available !";
    question.button1 = "Home Page";
    question.button2 = "Later";
    question.button3 = "Never";
    AskRequest prompt;
    prompt.title = "Rename";
    prompt.text = "old.mp3";
    prompt.button1 = "Rename";
    prompt.button2 = "Cancel";
    int presses = 0;
    // Each case names the dialog, how many Tabs come before Return, and the button expected.
    struct Case {
        const AskRequest* ask;
        int tabs;
        int button;
    };
    for (const Case& c : {Case{&question, 0, 0}, Case{&question, 1, 1}, Case{&question, 2, 2},
                          Case{&prompt, 0, 0}, Case{&prompt, 2, 1}}) {
        when_asked([&](QDialog& d) {
            for (auto* b : d.findChildren<QPushButton*>())
                QObject::connect(b, &QPushButton::clicked, [&] { ++presses; });
            // Parented to the dialog, this timer dies with it, so it rejects only when the key did
            // nothing, making the case fail instead of hang.
            QTimer::singleShot(2000, &d, &QDialog::reject); // a key that does nothing fails
            d.activateWindow();
            // Key clicks go to the focused widget, which works only once the dialog is the active
            // window.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            ASSERT_NE(d.focusWidget(), nullptr);
            for (int i = 0; i < c.tabs; ++i)
                QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        });
        // Reset here rather than in the lambda, since the lambda only runs later, inside
        // ask_dialog.
        presses = 0;
        EXPECT_EQ(view.ask_dialog(*c.ask).button, c.button) << c.ask->title << " " << c.tabs;
        EXPECT_EQ(presses, 1) << c.ask->title << " " << c.tabs;
    }
}

TEST_F(DialogsTest, MessageBoxesStayOpenSideBySide) {
    // message_box takes a printf-style format; the first box has wn_base as its parent name, the
    // second an empty one.
    message_box(app, "wn_base", "first %d !", 1);
    message_box(app, "", "second");
    QList<QDialog*> boxes;
    // Both boxes are found as children of the main window by their shared object name dl_imsg.
    for (QDialog* d : window.findChildren<QDialog*>("dl_imsg"))
        if (d->isVisible()) boxes << d;
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->windowTitle(), "Info");
    boxes[0]->findChild<QPushButton*>("bt_imsg")->click();
    // Pressing one box's button closes that box alone; the other stays shown.
    EXPECT_FALSE(boxes[0]->isVisible());
    EXPECT_TRUE(boxes[1]->isVisible());
}

TEST_F(DialogsTest, ConsoleKeepsItsTextBoundedAtLineEnds) {
    auto* console = window.findChild<QPlainTextEdit*>("mt_status");
    // Each line is at least 97 bytes ("1 ", 92 letters, two bytes of é, newline), so 400 of them
    // pass the 20000-byte bound and older text must go.
    std::string body(92, 'a');
    body += "\xc3\xa9"; // multi-byte text must not shift the cut
    for (int i = 0; i < 400; ++i)
        console_printf(app, kind_plain, "%d %s\n", i, body.c_str());
    QString text = console->toPlainText();
    // kept counts UTF-8 bytes, so it must equal the widget's text encoded back to UTF-8; a cut in
    // the middle of é would break that.
    EXPECT_EQ(long(text.toUtf8().size()), app.console.kept);
    EXPECT_LE(app.console.kept, 20000);
    // A leading "[" shows the cut fell at a line end and the first kept line starts with its
    // bracketed prefix.
    EXPECT_TRUE(text.startsWith("[")) << text.left(20).toStdString();
    EXPECT_TRUE(text.endsWith("\n"));
    // The last line printed is kept whole.
    EXPECT_TRUE(text.contains(QString::fromUtf8("399 " + body)));
}

TEST_F(DialogsTest, InputLinesKeepHistoryAndMessageWindowsTalk) {
    register_console_handlers(app);
    std::vector<std::string> commands;
    // Command lines are collected rather than run, so the history can be checked against them.
    app.hooks.run_command = [&](App&, const std::string& l) { commands.push_back(l); };
    window.show();
    auto* input = window.findChild<QLineEdit*>("mt_status_input");
    QTest::keyClicks(input, "/help");
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, "/version");
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, "draft");
    // The unsent "draft" is not a command.
    EXPECT_EQ(commands, (std::vector<std::string>{"/help", "/version"}));
    // Two Ups from the draft go back past /version to /help; two Downs return to the unsent draft.
    QTest::keyClick(input, Qt::Key_Up);
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(input->text(), "/help");
    QTest::keyClick(input, Qt::Key_Down);
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(input->text(), "draft");

    std::string hello = "hello";
    // Passing a message shows it at once as a line from Bob; the call returns the window's slot.
    int slot = open_message_window(app, "Bob", &hello);
    ui::MessageWindow* w = view.message_window(slot);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Messages From/To: Bob");
    EXPECT_TRUE(w->output()->toPlainText().contains("<Bob> hello"));
    // Typing goes to the input line at once; Tab never stops in the read-only text.
    EXPECT_EQ(w->focusWidget(), w->input());
    EXPECT_EQ(w->output()->focusPolicy(), Qt::ClickFocus);
    QTest::keyClicks(w->input(), "hi \"there\"");
    QTest::keyClick(w->input(), Qt::Key_Return);
    // Not connected, so sending reports an error in the window, and the input is still cleared.
    EXPECT_TRUE(w->output()->toPlainText().contains("* You're not connected !"));
    EXPECT_EQ(w->input()->text(), "");

    // A selection is copied when the button comes up.
    auto* output = w->output();
    QTextCursor all = output->textCursor();
    all.select(QTextCursor::Document);
    output->setTextCursor(all);
    // Releasing the button copies the selection to the clipboard and then clears the selection.
    QTest::mouseRelease(output->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("<Bob> hello"));
    EXPECT_FALSE(output->textCursor().hasSelection());

    w->close();
    // Closing frees the slot in both the console's windows and the view.
    EXPECT_FALSE(app.console.windows[slot]);
    EXPECT_EQ(view.message_window(slot), nullptr);
}

TEST_F(DialogsTest, CtrlClickHandsTheClickedWordToTheAddressFinder) {
    std::vector<UiEvent> seen;
    // A handler on mt_status captures the event a Ctrl-click produces.
    on(app, "mt_status", [&](App&, const UiEvent& e) { seen.push_back(e); });
    window.show();
    // The two-byte é in the nick makes character and byte positions differ by one, so the offset
    // the event carries must agree with its text for find_address to land on the word.
    console_printf(app, kind_plain, "<b\xc3\xa9o> look at www.example.org today\n");
    auto* console = window.findChild<QPlainTextEdit*>("mt_status");
    QTextCursor at(console->document());
    // The cursor is set two characters into "example", inside the word.
    at.setPosition(console->toPlainText().indexOf("example") + 2);
    QPoint point = console->cursorRect(at).center();
    QTest::mouseClick(console->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    // A plain click must produce no event, so exactly one is seen.
    QTest::mouseClick(console->viewport(), Qt::LeftButton, {}, point); // no Ctrl: nothing
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, UiEvent::CtrlClick);
    EXPECT_EQ(find_address(seen[0].text, std::size_t(seen[0].value)), "http://www.example.org");
}

TEST_F(DialogsTest, RightClickInAMessageWindowRecordsItForItsMenu) {
    register_console_handlers(app);
    // A second window is opened so the clicked one is not the first slot, and menu_window must
    // name the clicked one.
    open_message_window(app, "ann", nullptr);
    int slot = open_message_window(app, "bob", nullptr);
    ui::MessageWindow* w = view.message_window(slot);
    QTest::mouseClick(w->output()->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(app.console.menu_window, slot);
    auto* menu = window.findChild<QMenu*>("mn_msg");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Hiding the menu keeps it from staying up after the test.
    menu->hide();
}

TEST_F(DialogsTest, ArmedSocketsWakeThePumpUntilDisarmed) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int wakes = 0;
    // The handler reads the byte so the socket is empty again; otherwise it would stay readable
    // and keep waking.
    view.on_input = [&] {
        ++wakes;
        char buffer[16];
        [[maybe_unused]] auto n = read(pair[0], buffer, sizeof buffer); // the pump empties it
    };
    view.arm_input(pair[0]);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    for (int i = 0; i < 200 && wakes == 0; ++i)
        QTest::qWait(5);
    EXPECT_EQ(wakes, 1);
    view.disarm_input(pair[0]);
    ASSERT_EQ(write(pair[1], "y", 1), 1);
    // After disarming, a new byte must cause no wake within 50 ms.
    QTest::qWait(50);
    EXPECT_EQ(wakes, 1);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(DialogsTest, FileSelectorReturnsTheChosenPathWithTheCallersButtons) {
    std::string wanted = home.str() + "/list.m3u";
    // Texts are sorted so the order of the button box's buttons does not matter.
    auto buttons = [&] {
        QStringList texts;
        for (auto* b : window.findChild<QFileDialog*>("dl_file")
                           ->findChild<QDialogButtonBox*>()
                           ->findChildren<QPushButton*>())
            texts << b->text();
        texts.sort();
        return texts;
    };
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = window.findChild<QFileDialog*>("dl_file");
        ASSERT_NE(dialog, nullptr);
        shown = buttons();
        dialog->selectFile(QString::fromStdString(wanted));
        static_cast<QDialog*>(dialog)->accept();
    });
    // Fields: title, start directory, filter, accept and reject button texts, and a flag that is
    // true for this save dialog and false for the load one below.
    EXPECT_EQ(view.select_file({"Save Play List", home.str(), "*.m3u", "&Save", "&Cancel", true}),
              wanted);
    EXPECT_EQ(shown, (QStringList{"&Cancel", "&Save"}));
    QTimer::singleShot(0, [&] {
        shown = buttons();
        window.findChild<QFileDialog*>("dl_file")->reject();
    });
    // Rejecting the selector returns an empty path.
    EXPECT_EQ(view.select_file({"Load Play List", home.str(), "*.m3u", "&Load", "&Cancel", false}),
              "");
    EXPECT_EQ(shown, (QStringList{"&Cancel", "&Load"}));
}
