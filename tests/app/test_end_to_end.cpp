// The whole road through the real program, with real sockets and the real event loop, against
// the demo network: log in, search, download, play, hot list, private messages, channels.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/demo_network.h"
#include "app/program_fixture.h"
#include "channel_window.h"
#include "gui/gui_app.h"
#include "gui/screenshot.h"
#include "message_window.h"
#include "program.h"
#include "support/alsa_sink.h"
#include "support/mp3_fixtures.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Each test gets its own home directory and its own demo network, started before the test body.
// Members are destroyed in reverse order, so the program goes first, then the network, then the
// home.
struct EndToEnd : ::testing::Test {
    EndToEnd() {
        gui_app();
        // HOME points at the temporary directory, so the settings and user directories the program
        // reads are the ones the test writes.
        setenv("HOME", home.str().c_str(), 1);
    }
    // Looks up a child of the main window by object name; a miss fails the test with the name but
    // still returns null.
    template <class T> T* find(const char* name) {
        T* w = program->window().findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString console() { return find<QPlainTextEdit>("mt_status")->toPlainText(); }
    void menu(const char* item) { find<QAction>(item)->trigger(); }
    // The main window as it stands, and any open message window.
    void shot(const QString& step) {
        save_screenshot(program->window(), "e2e_" + step);
        if (auto* w = message_window()) save_screenshot(*w, "e2e_" + step + "_message");
    }
    // A visible top-level message window comes first; otherwise the result is one that is a child
    // of the main window, shown or not, or null.
    ui::MessageWindow* message_window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<ui::MessageWindow*>(w); m && m->isVisible()) return m;
        return program->window().findChild<ui::MessageWindow*>();
    }
    void right_click(QTreeWidget* tree, QTreeWidgetItem* item) {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport at the
        // middle of the row.
        QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    }

    TempDir home;
    DemoNetwork network;
    std::unique_ptr<ui::Program> program;
};

} // namespace

TEST_F(EndToEnd, LoginSearchDownloadPlayHotListAndMessages) {
    // A port of 0 means the network never announced itself; its output is printed to show why.
    ASSERT_GT(network.port(), 0) << network.output();
    write_account(home.str(), network.port());
    // Sound goes to sink.raw in the home directory, which the play step later measures.
    write_asoundrc(home.str(), home.str() + "/sink.raw");
    // No arguments, so the program starts from the account written into HOME.
    program = std::make_unique<ui::Program>(std::vector<std::string>{});
    ASSERT_EQ(program->start(), 0);
    ASSERT_NE(program->app().player.plugin, nullptr) << "the decoder plug-in was not found";

    ASSERT_TRUE(QTest::qWaitFor([&] { return console().contains("Logged."); }, 15000))
        << console().toStdString();
    EXPECT_TRUE(console().contains("- Welcome to the Quavern demo network."));
    shot("1_logged_in");

    // The demo's greeter writes first; the reply reaches the greeter, whose answer comes back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return message_window() != nullptr; }, 10000));
    // After the greeter's window appears, its text must hold "welcome" before the test answers.
    ui::MessageWindow* chat = message_window();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chat->output()->toPlainText().contains("welcome"); }, 5000));
    QTest::keyClicks(chat->input(), "Hello from the test");
    QTest::keyClick(chat->input(), Qt::Key_Return);
    // The network's output proves the line reached the greeter, sent as guest.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return network.output().find(
                       "harmonia got a message from guest: Hello from the test") !=
                   std::string::npos;
        },
        5000))
        << network.output();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chat->output()->toPlainText().contains("You wrote: 'Hello from the test'"); },
        5000));
    shot("2_message");

    // Search by artist, sort by size, double-click the first row.
    menu("mn_view_search");
    QTest::keyClicks(find<QLineEdit>("tx_search_artist"), "Sine Sisters");
    QTest::mouseClick(find<QPushButton>("bt_search_find"), Qt::LeftButton);
    auto* results = find<QTreeWidget>("tr_search");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find<QLabel>("lb_search")->text().startsWith("Returned"); }, 5000));
    EXPECT_EQ(find<QLabel>("lb_search")->text(), "Returned 4 results.");
    QHeaderView* header = results->header();
    // Clicks the header of column 1, the size, to sort by it; the 5-pixel offset keeps the click
    // inside that section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    ASSERT_EQ(results->topLevelItemCount(), 4);
    std::vector<long> sizes;
    // Sizes are shown with thousands separators, so the commas are removed first: "1,234,567"
    // reads as 1234567.
    for (int i = 0; i < 4; ++i)
        sizes.push_back(results->topLevelItem(i)->text(1).remove(',').toLong());
    // Either direction passes, since the order one click gives is not fixed here.
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()) ||
                std::is_sorted(sizes.rbegin(), sizes.rend()));
    shot("3_search_by_size");
    QTreeWidgetItem* first = results->topLevelItem(0);
    // The first row is downloaded, and its size, sizes[0], is compared with the file later.
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {},
                       results->visualItemRect(first).center());

    // The transfer row reaches Done with the peer's bytes.
    ASSERT_EQ(program->app().transfers.slots.size(), 1u);
    // The slot's record supplies the file name, user and local path once the transfer is done.
    const TransferRecord& t = *program->app().transfers.slots[0];
    menu("mn_view_transfer");
    auto* transfers = find<QTreeWidget>("ls_transfer_in");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return transfers->topLevelItemCount() == 1 &&
                   transfers->topLevelItem(0)->text(3) == "Done";
        },
        20000))
        << console().toStdString();
    // Drops the "C:\Music\" prefix and turns backslashes into slashes, so "C:\Music\A\B\f.mp3"
    // from harmonia maps to <shared>/harmonia/A/B/f.mp3.
    std::string remote = t.filename.substr(std::string("C:\\Music\\").size());
    std::replace(remote.begin(), remote.end(), '\\', '/');
    std::string original = network.shared_dir() + "/" + t.user + "/" + remote;
    EXPECT_EQ(read_bytes(t.local_path), read_bytes(original));
    // The downloaded size must also equal the size the search row showed.
    EXPECT_EQ(std::filesystem::file_size(t.local_path), std::size_t(sizes[0]));
    shot("4_transfer_done");

    // "Play File" from the transfer menu plays it through the plug-in into the file sink.
    right_click(transfers, transfers->topLevelItem(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QMenu>("mn_transfer")->isVisible(); }, 2000));
    find<QMenu>("mn_transfer")->hide();
    menu("mn_transfer_play");
    std::string sink = home.str() + "/sink.raw";
    // More than 20000 bytes in the sink shows that decoded sound was written, not just that the
    // file was opened.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::filesystem::exists(sink) && std::filesystem::file_size(sink) > 20000; },
        10000));
    menu("mn_view_player");
    // The player field shows only the leaf name of the local path.
    std::string leaf = t.local_path.substr(t.local_path.rfind('/') + 1);
    EXPECT_EQ(find<QLineEdit>("tx_player_file")->text().toStdString(), leaf);
    shot("5_playing");

    // The hot list follows a demo user who is online.
    menu("mn_view_hotlist");
    QTest::keyClicks(find<QLineEdit>("tx_hotlist_user"), "harmonia");
    QTest::mouseClick(find<QPushButton>("bt_hotlist_add"), Qt::LeftButton);
    auto* hotlist = find<QTreeWidget>("tr_hotlist");
    // One row, with "DSL" in its second column, shows the user was found online.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return hotlist->topLevelItemCount() == 1 && hotlist->topLevelItem(0)->text(1) == "DSL";
        },
        5000));
    // Browsing the user lists the files the demo shares for them.
    QTest::mouseClick(find<QPushButton>("bt_hotlist_browse"), Qt::LeftButton);
    // The trailing space makes "Files: 50" fail where "Files: 5 " passes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find<QLabel>("lb_hotlist")->text().startsWith("Files: 5 "); }, 5000))
        << find<QLabel>("lb_hotlist")->text().toStdString();
    EXPECT_EQ(find<QTreeWidget>("ls_hotlist")->topLevelItemCount(), 5);
    shot("6_hotlist");

    // Closing logs out, which the console then reports.
    program->close();
    EXPECT_TRUE(console().contains("Disconnected !"));
}

TEST_F(EndToEnd, ChannelsListJoinTalkAndKick) {
    ASSERT_GT(network.port(), 0) << network.output();
    write_account(home.str(), network.port());
    program = std::make_unique<ui::Program>(std::vector<std::string>{});
    ASSERT_EQ(program->start(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console().contains("Logged."); }, 15000))
        << console().toStdString();

    // The list, from the keyboard: Refresh, then Return on the row.
    menu("mn_view_channels");
    QTest::mouseClick(find<QPushButton>("bt_channels_refresh"), Qt::LeftButton);
    auto* list = find<QTreeWidget>("ls_channels");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() > 0; }, 5000));
    EXPECT_EQ(list->topLevelItem(0)->text(0), "#demo");
    // The row is made current and Return opens it, so the keyboard path alone joins the channel.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Return);
    ui::ChannelWindow* w = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (w = program->window().findChild<ui::ChannelWindow*>()) != nullptr; }, 5000));
    // #demo must show three members once the join completes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->members()->topLevelItemCount() == 3; }, 5000));
    EXPECT_EQ(w->windowTitle(), "Channel: #demo");
    auto text = [&] { return w->output()->toPlainText(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().contains("<harmonia> Hi guest"); }, 5000));

    // Talk both ways; our own lines come back from the server and show once.
    QTest::keyClicks(w->input(), "hello harmonia");
    QTest::keyClick(w->input(), Qt::Key_Return);
    // The network's reply proves our line reached the channel.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text().contains("guest: yes? I am listening."); }, 5000))
        << text().toStdString();
    // The /me line is checked only after the kick, by which time its echo has surely arrived.
    QTest::keyClicks(w->input(), "/me waves");
    QTest::keyClick(w->input(), Qt::Key_Return);
    EXPECT_EQ(text().count("<guest> hello harmonia"), 1);
    save_screenshot(*w, "e2e_channel");

    // Kicked: the window stays, greyed.
    QTest::keyClicks(w->input(), "please kick me");
    QTest::keyClick(w->input(), Qt::Key_Return);
    // A disabled input line marks the kick, while the window itself stays open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->input()->isEnabled(); }, 5000));
    EXPECT_TRUE(text().contains("* You are no longer in #demo !"));
    EXPECT_EQ(text().count("* guest waves"), 1);
    save_screenshot(*w, "e2e_channel_kicked");
    // The network's own log confirms that it kicked guest.
    EXPECT_NE(network.output().find("guest was kicked from #demo"), std::string::npos);
    program->close();
}
