// The jukebox end to end: a scanned music tree in the real window, a double-click on a song,
// and the decoded sound arriving at an ALSA file sink through the real plug-in.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/pump.h"
#include "gui_app.h"
#include "media/player.h"
#include "media/player_fixture.h"
#include "screenshot.h"
#include "support/mp3_fixtures.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// The device's sound goes through `cat` into a FIFO. A sink over the null device takes sound
// as fast as it comes; this one holds the track at "playing" once the pipe is full, until the
// test opens the gate and reads.
struct LibraryPlayerTest : ::testing::Test, GuiFixture {
    // ALSA reads HOME's .asoundrc when the plug-in first opens the device: written up front.
    LibraryPlayerTest() {
        gate.keep = true;
        write_asoundrc(home.str(), "|cat > " + gate.path);
    }
    // A decoding thread still blocked on the pipe must be able to finish before it is joined.
    ~LibraryPlayerTest() override {
        gate.open_reader();
        std::atomic<bool> done{false};
        std::thread reader([&] {
            while (!done) {
                gate.drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        unload_media_plugin(app);
        done = true;
        reader.join();
    }
    PcmFifo gate{home.str() + "/sound.fifo"};

    template <class T> T* widget(const char* name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QStringList texts_of(QTreeWidgetItem* parent) {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i)
            out << parent->child(i)->text(0);
        return out;
    }
    // Runs the program's pump with the clock moving 100 ms a turn until done() holds
    // (20 s of real time at most: the plug-in plays at the device's pace).
    bool pump_until(const std::function<bool()>& done) {
        for (int i = 0; i < 4000; ++i) {
            clock.advance(0.1);
            pump(app);
            QApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void double_click(QTreeWidget* tree, QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        QApplication::processEvents();
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                           tree->visualItemRect(item).center());
        QApplication::processEvents();
    }
    void shoot(const char* name) { EXPECT_TRUE(save_screenshot(window, name)) << name; }
};

TEST_F(LibraryPlayerTest, ScannedSongPlaysFromADoubleClickIntoTheDevice) {
    TempDir music;
    for (const char* dir : {"beta", "Alpha", "gamma", "Empty"})
        std::filesystem::create_directory(music.path / dir);
    Mp3Options tagged;
    tagged.title = "Sine";
    tagged.artist = "Tester";
    make_mp3(music.str() + "/Alpha", "song.mp3", 2.0, tagged);
    make_mp3(music.str() + "/beta", "b.mp3", 1.0);
    make_mp3(music.str() + "/gamma", "g.MP3", 1.0);
    std::ofstream(music.str() + "/beta/notes.txt") << "not a song\n";

    ASSERT_EQ(init_application(app, {}), 0);
    main_window_setup(app, 1);
    window.show();
    main_window_setup(app, 2);
    ASSERT_EQ(load_media_plugin_from(app, plugin_path()), 0);
    app.settings.auto_switch = 1;

    view.switch_pane(5);
    widget<QLineEdit>("tx_library_path")->setText(QString::fromStdString(music.str()));
    QTest::mouseClick(widget<QPushButton>("bt_library_scan"), Qt::LeftButton);
    QApplication::processEvents();

    auto* tree = widget<QTreeWidget>("tr_library");
    ASSERT_EQ(tree->topLevelItemCount(), 3); // the folder without songs is left out
    EXPECT_EQ(texts_of(tree->invisibleRootItem()), QStringList({"Alpha", "beta", "gamma"}));
    EXPECT_EQ(texts_of(tree->topLevelItem(1)), QStringList({"b.mp3"}));
    EXPECT_EQ(texts_of(tree->topLevelItem(2)), QStringList({"g.MP3"}));
    EXPECT_EQ(widget<QLabel>("lb_library")->text(), "Files: 3   Size: 0 Mb   Length: 0:00:04");
    EXPECT_EQ(widget<QLabel>("lb_library")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(widget<QPushButton>("bt_library_scan")->text(), "Scan");

    // A double-click on a folder opens it; on a song, plays it alone.
    QTreeWidgetItem* alpha = tree->topLevelItem(0);
    double_click(tree, alpha);
    ASSERT_TRUE(alpha->isExpanded());
    ASSERT_EQ(alpha->childCount(), 1);
    QTreeWidgetItem* song = alpha->child(0);
    EXPECT_EQ(song->text(0), "song.mp3");
    EXPECT_EQ(song->text(6), "0:02");
    shoot("library_pane");

    double_click(tree, song);
    EXPECT_EQ(view.current_pane(), 6);
    auto* list = widget<QTreeWidget>("ls_player");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "song.mp3");
    EXPECT_EQ(widget<QLineEdit>("tx_player_file")->text(), "song.mp3");
    EXPECT_EQ(widget<QLineEdit>("tx_player_artist")->text(), "Tester");
    EXPECT_EQ(widget<QLineEdit>("tx_player_title")->text(), "Sine");

    ASSERT_TRUE(pump_until([&] {
        return app.player.status == player_status::playing && app.player.position_ms > 0 &&
               !view.text("lb_player_time").empty();
    }));
    EXPECT_EQ(app.playlist.current, 1);
    EXPECT_EQ(widget<QLabel>("lb_player_pnum")->text(), "N:        1 / 1");
    EXPECT_TRUE(widget<QLabel>("lb_player_time")->text().endsWith("/      0:02"))
        << widget<QLabel>("lb_player_time")->text().toStdString();
    shoot("player_pane");

    // The single song ends and nothing follows.
    gate.open_reader();
    ASSERT_TRUE(pump_until([&] {
        gate.drain();
        return app.playlist.current == 0;
    }));
    gate.drain();
    EXPECT_EQ(app.player.status, player_status::stopped);
    EXPECT_EQ(widget<QLabel>("lb_player_pnum")->text(), "");
    auto samples = gate.samples();
    EXPECT_NEAR(double(samples.size()) / (44100 * 2), 2.0, 0.2);
    EXPECT_GT(peak(samples), 10000);
}

} // namespace
