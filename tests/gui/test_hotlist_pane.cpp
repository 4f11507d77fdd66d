// The Hot List pane in the real window: the hot list and a browsed user's files filled,
// sorted by each header, a download from the browse list, and a large browse that must not
// freeze the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "app/pump.h"
#include "core/text.h"
#include "gui/screenshot.h"
#include "gui_app.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hotlist.h"
#include "net/hotlist_file.h"
#include "support/download_rig.h"
#include "support/scripted_peer.h"
#include "support/scripted_server.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Registers the hot list and transfer handlers and keeps the two trees: tr_hotlist for users,
// ls_hotlist for a browsed user's files.
struct HotlistGui : ::testing::Test, GuiFixture {
    QTreeWidget* tree = nullptr;
    QTreeWidget* files = nullptr;
    HotlistGui() {
        register_hotlist_handlers(app);
        register_transfer_handlers(app);
        tree = window.findChild<QTreeWidget*>("tr_hotlist");
        files = window.findChild<QTreeWidget*>("ls_hotlist");
    }
    std::vector<std::string> column(QTreeWidget* list, int c) { return column_texts(list, c); }
    void click_header(QTreeWidget* list, int section) {
        QHeaderView* h = list->header();
        // Clicks the middle of the header section, in header viewport coordinates.
        QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                  h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    void type_user(const QString& name) {
        auto* field = window.findChild<QLineEdit*>("tx_hotlist_user");
        field->clear();
        QTest::keyClicks(field, name);
    }
    void press(const char* button) {
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    void screenshot(const QString& name) {
        EXPECT_TRUE(save_screenshot(window, name)) << name.toStdString();
    }
    // One frame, then what the connection step does once the frames at hand are through.
    void dispatch(int type, const std::string& payload) {
        dispatch_message(app, int(payload.size()), type, payload);
        // Each check therefore sees the order the pane shows after a batch of frames.
        show_stale_hotlist_order(app);
    }
};

} // namespace

TEST_F(HotlistGui, ListsFillSortByEachHeaderAndABrowsedFileDownloads) {
    ServerEnd server;
    std::string in = home.str() + "/.ph/quavern/in/";
    log_in_for_downloads(app, server, in);
    // One user per line, with a number after the name; the file is loaded before the window is
    // shown.
    std::ofstream(user_file(app, "hotlist.txt")) << "zoe 1\nmallory 0\nbob 0\n";
    ASSERT_EQ(load_hotlist(app), 0);
    window.show();
    // Pane 3 is the Hot List pane.
    view.switch_pane(3);

    type_user("alice");
    press("bt_hotlist_add");
    // A 209 marks a user online with a speed code: alice 8 shows as DSL and zoe 4 as 56K, while
    // offline users leave Connect empty.
    dispatch(209, "alice 8");
    dispatch(209, "zoe 4");
    EXPECT_EQ(column(tree, 0), (std::vector<std::string>{"alice", "bob", "mallory", "zoe"}));
    EXPECT_EQ(column(tree, 1), (std::vector<std::string>{"DSL", "", "", "56K"}));
    click_header(tree, 0); // User: online first
    // Sorting by User puts online users first, each group in name order.
    EXPECT_EQ(column(tree, 0), (std::vector<std::string>{"alice", "zoe", "bob", "mallory"}));
    click_header(tree, 1); // Connect
    // By Connect alice (DSL) stays above zoe (56K), with offline users after them.
    EXPECT_EQ(column(tree, 0), (std::vector<std::string>{"alice", "zoe", "bob", "mallory"}));
    dispatch(209, "mallory 10");
    // mallory coming online with 10 moves to the top under the Connect sort.
    EXPECT_EQ(column(tree, 0), (std::vector<std::string>{"mallory", "alice", "zoe", "bob"}));
    click_header(tree, 0); // back to names
    EXPECT_EQ(column(tree, 0), (std::vector<std::string>{"alice", "bob", "mallory", "zoe"}));

    std::string data(54321, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 % 256);
    PeerScript script;
    script.data = data;
    ScriptedPeer peer(script);
    const std::string remote = "C:\\share\\Band - Track.mp3";

    type_user("alice");
    QTest::keyClick(window.findChild<QLineEdit*>("tx_hotlist_user"), Qt::Key_Return);
    // Return in the user field starts a browse; the Browse button stays disabled until the 213
    // ends it.
    EXPECT_FALSE(window.findChild<QPushButton*>("bt_hotlist_browse")->isEnabled());
    // Each 212 row holds the user, quoted path, md5, size, bitrate, sample rate and seconds.
    dispatch(212, "alice \"" + remote + "\" md5 " + std::to_string(data.size()) + " 128 44100 215");
    dispatch(212, "alice \"C:\\share\\another.mp3\" md5 9000000 320 48000 100");
    dispatch(212, "alice \"zz top.mp3\" md5 2000 64 22050 900");
    dispatch(213, "");
    EXPECT_TRUE(window.findChild<QPushButton*>("bt_hotlist_browse")->isEnabled());
    // Sizes 54321 + 9000000 + 2000 add up to about 9 Mb, and 215 + 100 + 900 = 1215 seconds, shown
    // as 0:20:15.
    EXPECT_EQ(window.findChild<QLabel*>("lb_hotlist")->text().toStdString(),
              "Files: 3   Size: 9 Mb   Length: 0:20:15");
    // Names keep only the part after the last backslash and sort without regard to case.
    EXPECT_EQ(column(files, 0),
              (std::vector<std::string>{"another.mp3", "Band - Track.mp3", "zz top.mp3"}));
    screenshot("hotlist_pane");

    struct Case {
        int section;
        const char* first;
    };
    // Numeric columns sort largest first: another.mp3 has the largest size, bitrate and sample
    // rate, zz top.mp3 the longest length; each click also stores its section in browse_sort.
    for (Case c : {Case{1, "another.mp3"}, Case{2, "another.mp3"}, Case{3, "another.mp3"},
                   Case{4, "zz top.mp3"}, Case{0, "another.mp3"}, Case{1, "another.mp3"}}) {
        click_header(files, c.section);
        EXPECT_EQ(int(app.settings.browse_sort), c.section);
        EXPECT_EQ(files->topLevelItem(0)->text(0).toStdString(), c.first) << c.section;
    }
    // Sizes are shown with thousands separators, largest first after the final size sort.
    EXPECT_EQ(column(files, 1), (std::vector<std::string>{"9,000,000", "54,321", "2,000"}));
    screenshot("hotlist_pane_by_size");

    QTreeWidgetItem* row = files->topLevelItem(1);
    // Under the size order row 1 is Band - Track.mp3; a double click queues its download.
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(row).center());
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    TransferRecord& t = *app.transfers.slots[0];
    EXPECT_EQ(t.user, "alice");
    EXPECT_EQ(t.filename, remote);
    EXPECT_EQ(t.link_speed, 0); // a browse started from the pane asks no speed
    run_transfers(app, true);
    auto frames = server.frames();
    ASSERT_FALSE(frames.empty());
    // The request frame carries the user and the quoted remote path.
    EXPECT_EQ(frames.back().type, 203);
    EXPECT_EQ(frames.back().payload, "alice \"" + remote + "\"");
    // The answer gives the peer's address, the ScriptedPeer's port and the path, so the download
    // connects to the peer.
    dispatch(204, "alice 16777343 " + std::to_string(peer.port()) + " \"" + remote + "\" md5 8");
    run_transfer_until_done(app, t);
    auto* transfers = window.findChild<QTreeWidget*>("ls_transfer_in");
    ASSERT_EQ(transfers->topLevelItemCount(), 1);
    EXPECT_EQ(transfers->topLevelItem(0)->text(3), "Done");
    // The file is saved in the in directory with its spaces replaced by underscores.
    EXPECT_EQ(read_bytes(in + "Band_-_Track.mp3"), data);
}

// 10,000 files arrive through the real event loop (pump timer and socket notifier), far more
// than the socket buffers hold; the server's ping that follows the end of the browse is
// answered, and every row is shown.
TEST_F(HotlistGui, TenThousandFilesThenAPingIsAnswered) {
    ScriptedServer server;
    set_field(app.settings.user_name, "me");
    set_field(app.settings.password, scramble_text("pw"));
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] { pump(app); });
    // Here the real event loop drives the App: a 100 ms timer and the socket notifier both run
    // pump.
    timer.start(100);
    view.on_input = [this] { pump(app); };
    window.show();
    view.switch_pane(3);
    // Processes events in 5 ms slices and lets the scripted server answer until done holds or ms
    // pass, then returns done's final value.
    auto run = [&](const std::function<bool()>& done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            server.poll();
        }
        return done();
    };
    // Builds a predicate for one frame type; type is captured by value because the inner lambda
    // outlives this call.
    auto has_frame = [&](int type) { return [&server, type] { return server.has_frame(type); }; };

    request_connect(app, "127.0.0.1", server.port(), kind_server);
    // After the login frame 2 arrives, the server's frame 3 completes the login.
    ASSERT_TRUE(run(has_frame(2), 10000));
    server.send_frame(3, "");
    ASSERT_TRUE(run([&] { return app.nap.state == nap_logged_in; }, 10000));
    type_user("bob");
    press("bt_hotlist_browse");
    ASSERT_TRUE(run(has_frame(211), 10000));

    // All the files in one write, far more than the socket buffers hold; then the end of the
    // browse (sorting and showing 10,000 rows) and a ping right behind it.
    std::string burst;
    // Paths vary by directory and track number, and sizes and lengths vary too, one 212 frame per
    // file.
    for (int i = 0; i < 10000; ++i)
        burst += frame_bytes(212, "bob \"C:\\music\\dir" + std::to_string(i % 37) + "\\track " +
                                      std::to_string(i * 7919 % 10007) + ".mp3\" md5 " +
                                      std::to_string(1000000 + i * 31 % 5000000) + " 128 44100 " +
                                      std::to_string(60 + i % 400));
    server.send_raw(burst);
    ASSERT_TRUE(run([&] { return app.hotlist.browse.size() == 10000; }, 20000))
        << app.hotlist.browse.size();
    // While rows arrive the label shows only a loading count.
    EXPECT_EQ(window.findChild<QLabel*>("lb_hotlist")->text().toStdString(),
              "Loading... Files: 10000");
    QElapsedTimer answer;
    answer.start();
    // The end of the browse and the ping go in one write, so the ping waits behind all the work
    // the 213 causes.
    server.send_raw(frame_bytes(213, "") + frame_bytes(750, ""));
    // Only a hang fails here (a loaded machine may take seconds); that sorting and showing
    // happen once is test_hotlist's, its speed is bench_browse's.
    ASSERT_TRUE(run(has_frame(750), 60000));
    std::printf("ping behind the end of the browse answered in %lld ms\n",
                (long long)answer.elapsed());
    EXPECT_FALSE(app.nap.browsing);
    EXPECT_EQ(files->topLevelItemCount(), 10000);
    // Once shown, the count carries thousands separators.
    EXPECT_EQ(window.findChild<QLabel*>("lb_hotlist")->text().left(14).toStdString(),
              "Files: 10,000 ");
    screenshot("hotlist_browse_10000");
    timer.stop();
    // The pump timer stops and the App disconnects while the scripted server still exists.
    disconnect(app);
}
