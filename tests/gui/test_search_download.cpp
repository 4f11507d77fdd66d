/*
 * Drives the search pane offscreen with Qt test input and checks the whole path from a search to a
 * finished download. Typing in the artist field and pressing Find sends one request frame to the
 * fake server end. Result frames dispatched into the app fill the result tree, and a double click
 * or the Return key on a row queues one transfer slot. The transfer is then run against a scripted
 * peer until its row reads Done. Each test registers the search and transfer handlers and logs in
 * before the window is shown and pane 2 is opened.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <fstream>

#include "gui_app.h"
#include "net/dispatch.h"
#include "net/search.h"
#include "support/download_rig.h"
#include "support/scripted_peer.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct SearchDownloadGui : ::testing::Test, GuiFixture {
    ServerEnd server;
    // Sends one server message into the app, with the payload's byte count as its length.
    void dispatch(int type, const std::string& payload) {
        dispatch_message(app, int(payload.size()), type, payload);
    }
};

} // namespace

TEST_F(SearchDownloadGui, FindDoubleClickAndTheRowReachesDone) {
    register_search_handlers(app);
    register_transfer_handlers(app);
    // The trailing slash matters, because the downloaded file's name is appended to this path
    // directly when the result is read back.
    std::string in = home.str() + "/.ph/quavern/in/";
    log_in_for_downloads(app, server, in);
    window.show();
    view.switch_pane(2);

    QTest::keyClicks(window.findChild<QLineEdit*>("tx_search_artist"), "Artist");
    QTest::mouseClick(window.findChild<QPushButton*>("bt_search_find"), Qt::LeftButton);
    // Exactly one frame proves that Find sent a single request and nothing else.
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 200);
    // rfind with position 0 is a starts-with test, so the number after MAX_RESULTS is left
    // unchecked.
    EXPECT_EQ(frames[0].payload.rfind("FILENAME CONTAINS \"Artist\" MAX_RESULTS ", 0), 0u);

    // The size is not a round number and the bytes follow i * 13 % 256 (byte 20 is 260 % 256 = 4),
    // so a truncated, padded or shifted copy fails the final comparison.
    std::string data(123457, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 % 256);
    PeerScript script;
    script.data = data;
    ScriptedPeer peer(script);
    const std::string remote = "C:\\music\\Artist - Song.mp3";
    // One search result naming the remote file in a Windows-style path, with the real size of data
    // so the transfer knows how much to expect.
    dispatch(201, "\"" + remote + "\" md5 " + std::to_string(data.size()) +
                      " 128 44100 200 alice 16777343 8 0");
    // The result tree is read only after this end-of-results message and an event pass.
    dispatch(202, "");
    QApplication::processEvents();
    auto* results = window.findChild<QTreeWidget*>("tr_search");
    ASSERT_EQ(results->topLevelItemCount(), 1);
    // The row shows only the part after the last backslash of the remote path.
    EXPECT_EQ(results->topLevelItem(0)->text(0), "Artist - Song.mp3");

    QPoint at = results->visualItemRect(results->topLevelItem(0)).center();
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, at);
    // The double click alone queues the download, which becomes the only slot.
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    run_transfers(app, true);
    frames = server.frames();
    ASSERT_FALSE(frames.empty());
    // After the transfers run, the last frame the program sent is of type 203.
    EXPECT_EQ(frames.back().type, 203);
    // The reply carries the scripted peer's real port, so the transfer connects to that peer.
    dispatch(204, "alice 16777343 " + std::to_string(peer.port()) + " \"" + remote + "\" md5 8");

    TransferRecord& t = *app.transfers.slots[0];
    run_transfer_until_done(app, t);
    auto* transfers = window.findChild<QTreeWidget*>("ls_transfer_in");
    ASSERT_EQ(transfers->topLevelItemCount(), 1);
    EXPECT_EQ(transfers->topLevelItem(0)->text(3), "Done");
    // Spaces in the remote name become underscores on disk ("Artist - Song.mp3" is saved as
    // "Artist_-_Song.mp3"), and the content must match data byte for byte.
    EXPECT_EQ(read_bytes(in + "Artist_-_Song.mp3"), data);
}

// The result list from the keyboard: the menu key and Shift+F10 open the row's pop-up menu
// at the row, Return downloads the current row as a double click does.
TEST_F(SearchDownloadGui, TheKeyboardOpensTheRowMenuAndReturnDownloads) {
    register_search_handlers(app);
    register_transfer_handlers(app);
    log_in_for_downloads(app, server, home.str() + "/.ph/quavern/in/");
    window.show();
    view.switch_pane(2);
    QTest::keyClicks(window.findChild<QLineEdit*>("tx_search_artist"), "Artist");
    QTest::mouseClick(window.findChild<QPushButton*>("bt_search_find"), Qt::LeftButton);
    // Two results for the same file from different users, so the row that gets acted on can be
    // told apart by its user.
    for (const char* user : {"alice", "bob"})
        dispatch(201, std::string("\"C:\\music\\Song.mp3\" md5 1000 128 44100 200 ") + user +
                          " 16777343 8 0");
    dispatch(202, "");
    auto* results = window.findChild<QTreeWidget*>("tr_search");
    ASSERT_EQ(results->topLevelItemCount(), 2);
    results->setFocus();
    // The second row is made current, so the menu position and the download must follow the
    // current row rather than the first one.
    results->setCurrentItem(results->topLevelItem(1));
    auto* menu = window.findChild<QMenu*>("mn_search");
    ASSERT_NE(menu, nullptr);
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        QTest::keyClick(results, key, modifiers);
        EXPECT_TRUE(menu->isVisible()) << key;
        QRect row = results->visualItemRect(results->topLevelItem(1));
        // The menu opens at the row's bottom-left corner, mapped to screen coordinates through the
        // viewport.
        EXPECT_EQ(menu->pos(), results->viewport()->mapToGlobal(row.bottomLeft())) << key;
        // The menu is hidden so the next key's check starts from a closed menu.
        menu->hide();
    }
    QTest::keyClick(results, Qt::Key_Return);
    ASSERT_EQ(app.transfers.slots.size(), 1u);
    // Column 5 holds the user, so the queued slot must belong to bob's row.
    EXPECT_EQ(app.transfers.slots[0]->user, results->topLevelItem(1)->text(5).toStdString());
}
