/*
 * Checks the main window that GuiFixture builds, through its widgets and through the view and app
 * it shares with them. The first tests look only at what the window is made of: named widgets and
 * their classes, tab titles, headers, combo items, column widths and menu accelerators. Others
 * drive real mouse and key input and check that clicks, double-clicks, right clicks and header
 * clicks reach handlers registered with on() as UiEvents, that Ctrl keys turn panes, and that
 * menus ask their handlers before showing. The last test fills every pane through the program's
 * own calls, then checks that cells and fields fit and saves screenshots.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "core/console.h"
#include "core/dialogs.h"
#include "core/settings.h"
#include "gui/screenshot.h"
#include "gui_app.h"
#include "media/library.h"
#include "media/player_internal.h"
#include "media/playlist.h"
#include "net/dispatch.h"
#include "support/mp3_fixtures.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Adds lookups by object name on top of the fixture's app, window, view and clock.
struct MainWindowTest : ::testing::Test, GuiFixture {
    // Searches all descendants of the window; a missing name, or a child of another type, records
    // a non-fatal failure naming it and returns nullptr.
    template <class T> T* widget(const char* name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Column titles in order; a missing tree gives an empty list, since the loop tests the pointer
    // before reading columns.
    QStringList headers(const char* list) {
        QStringList out;
        auto* tree = widget<QTreeWidget>(list);
        for (int c = 0; tree && c < tree->columnCount(); ++c)
            out << tree->headerItem()->text(c);
        return out;
    }
};

// An object name and the Qt class it must inherit; inherits() also accepts any subclass of that
// class.
struct Named {
    const char* name;
    const char* kind;
};

const Named named_widgets[] = {
    {"pg_base", "QTabWidget"},
    {"pn_status", "QWidget"},
    {"pn_server", "QWidget"},
    {"pn_search", "QWidget"},
    {"pn_hotlist", "QWidget"},
    {"pn_transfer", "QWidget"},
    {"pg_library", "QWidget"},
    {"pn_player", "QWidget"},
    {"pn_info", "QFrame"},
    {"lb_info", "QLabel"},
    {"mt_status", "QPlainTextEdit"},
    {"mt_status_input", "QLineEdit"},
    {"tx_server_host", "QLineEdit"},
    {"ni_server_port", "QSpinBox"},
    {"bt_server_connect", "QPushButton"},
    {"bt_server_download", "QPushButton"},
    {"ls_server", "QTreeWidget"},
    {"tx_search_artist", "QLineEdit"},
    {"tx_search_title", "QLineEdit"},
    {"ni_search_max", "QSpinBox"},
    {"cb_search_bitrateop", "QComboBox"},
    {"cb_search_bitrate", "QComboBox"},
    {"cb_search_connop", "QComboBox"},
    {"cb_search_conn", "QComboBox"},
    {"bt_search_find", "QPushButton"},
    {"tr_search", "QTreeWidget"},
    {"lb_search", "QLabel"},
    {"tx_hotlist_user", "QLineEdit"},
    {"bt_hotlist_browse", "QPushButton"},
    {"bt_hotlist_add", "QPushButton"},
    {"tr_hotlist", "QTreeWidget"},
    {"ls_hotlist", "QTreeWidget"},
    {"lb_hotlist", "QLabel"},
    {"lb_transfer_in", "QLabel"},
    {"ls_transfer_in", "QTreeWidget"},
    {"lb_transfer_out", "QLabel"},
    {"ls_transfer_out", "QTreeWidget"},
    {"tx_library_path", "QLineEdit"},
    {"bt_library_scan", "QPushButton"},
    {"tr_library", "QTreeWidget"},
    {"lb_library", "QLabel"},
    {"ls_player", "QTreeWidget"},
    {"lb_player", "QLabel"},
    {"tx_player_file", "QLineEdit"},
    {"tx_player_artist", "QLineEdit"},
    {"tx_player_title", "QLineEdit"},
    {"bt_player_stop", "QToolButton"},
    {"bt_player_pause", "QToolButton"},
    {"bt_player_prev", "QToolButton"},
    {"bt_player_back", "QToolButton"},
    {"bt_player_play", "QToolButton"},
    {"bt_player_forward", "QToolButton"},
    {"bt_player_next", "QToolButton"},
    {"pr_player", "QProgressBar"},
    {"lb_player_pnum", "QLabel"},
    {"lb_player_ptime", "QLabel"},
    {"lb_player_time", "QLabel"},
    {"sl_player", "QSlider"},
    {"of_player_repeat", "QCheckBox"},
    {"of_player_shuffle", "QCheckBox"},
    {"of_player_mute", "QCheckBox"},
    {"bt_player_add", "QPushButton"},
    {"bt_player_load", "QPushButton"},
    {"bt_player_save", "QPushButton"},
    {"mn_file", "QMenu"},
    {"mn_view", "QMenu"},
    {"mn_actions", "QMenu"},
    {"mn_help", "QMenu"},
    {"bt_mn_file", "QAction"},
    {"bt_mn_help", "QAction"},
    {"mn_file_connect", "QAction"},
    {"mn_file_exit", "QAction"},
    {"mn_view_player", "QAction"},
    {"mn_actions_userinfo", "QAction"},
    {"mn_help_about", "QAction"},
    {"mn_search", "QMenu"},
    {"mn_hotlist_alert", "QAction"},
    {"mn_msg_userinfo", "QAction"},
    {"tx_user_email", "QLineEdit"},
    {"tx_user_dport", "QLineEdit"},
    {"bt_user_ok", "QPushButton"},
    {"lb_about_url", "QLabel"},
    {"bt_about_ok", "QPushButton"},
};

} // namespace

TEST_F(MainWindowTest, EveryNamedWidgetIsThereWithItsKind) {
    for (const Named& n : named_widgets) {
        QObject* o = view.find(n.name);
        // Fatal here, because inherits() below would otherwise be called through a null pointer.
        ASSERT_NE(o, nullptr) << n.name;
        EXPECT_TRUE(o->inherits(n.kind)) << n.name << " is a " << o->metaObject()->className();
    }
    EXPECT_EQ(window.windowTitle(), "Quavern");
    EXPECT_EQ(window.size(), QSize(663, 469));
    auto* tabs = widget<QTabWidget>("pg_base");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles, QStringList({"Status", "Server", "Search", "Hot List", "Channels", "Transfer",
                                   "Library", "Player"}));
    // Panes keep their numbers wherever their tabs stand.
    view.switch_pane(5);
    // Pane 5 shows pg_library, which is tab 6 in the titles above, because Channels sits at tab 4;
    // pane numbers are not tab indexes.
    EXPECT_EQ(tabs->currentWidget()->objectName(), "pg_library");
    view.switch_pane(0);
    EXPECT_EQ(widget<QLabel>("lb_transfer_in")->text(), "Inbound Transfers: 0");
    EXPECT_EQ(widget<QLabel>("lb_transfer_out")->text(), "Outbound Transfers: 0");
    EXPECT_EQ(widget<QSpinBox>("ni_search_max")->value(), 100);
    EXPECT_EQ(widget<QProgressBar>("pr_player")->maximum(), 100000);
    EXPECT_EQ(widget<QSlider>("sl_player")->orientation(), Qt::Vertical);
    EXPECT_TRUE(widget<QPlainTextEdit>("mt_status")->isReadOnly());
    QStringList file;
    for (QAction* a : widget<QMenu>("mn_file")->actions())
        file << (a->isSeparator() ? "-" : QString(a->text()).remove('&'));
    EXPECT_EQ(file, QStringList({"Connect", "Disconnect", "-", "Preferences", "Change Password",
                                 "-", "Exit"}));
    // Every item of every menu has its own accelerator letter within its menu.
    for (const char* name : {"mn_file", "mn_view", "mn_actions", "mn_help", "mn_server",
                             "mn_search", "mn_hotlist", "mn_browse", "mn_transfer", "mn_upload",
                             "mn_library", "mn_player", "mn_msg", "mn_channel"}) {
        // Letters are gathered per menu, so two menus may use the same letter, but two items in
        // one menu may not.
        QSet<QChar> letters;
        for (QAction* a : widget<QMenu>(name)->actions()) {
            if (a->isSeparator()) continue;
            // Every item must carry an ampersand; the letter after the first one is lowercased, so
            // "&Connect" and "&copy" would clash.
            qsizetype at = a->text().indexOf('&');
            ASSERT_GE(at, 0) << name << " " << a->text().toStdString();
            QChar letter = a->text().at(at + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << name << " " << a->text().toStdString();
            letters.insert(letter);
        }
    }
}

// The library tree and the play list share these columns; the play list puts "Num" in front of
// them.
TEST_F(MainWindowTest, HeadersAndCombosCarryTheirTexts) {
    const QStringList media = {"Filename", "Filesize", "MPEG", "Mode", "Freq", "B/R", "Len"};
    EXPECT_EQ(headers("ls_server"),
              QStringList({"Server", "IP", "Port", "Network", "Users", "Files", "Gigs"}));
    EXPECT_EQ(headers("tr_search"),
              QStringList({"Filename", "Filesize", "B/R", "Freq", "Len", "User", "Connect"}));
    EXPECT_EQ(headers("tr_hotlist"), QStringList({"User", "Connect"}));
    EXPECT_EQ(headers("ls_hotlist"), QStringList({"Filename", "Filesize", "B/R", "Freq", "Len"}));
    EXPECT_EQ(headers("ls_transfer_in"), QStringList({"Filename", "Filesize", "User", "Status",
                                                      "Speed", "Prog", "Rate", "Left"}));
    EXPECT_EQ(headers("tr_library"), media);
    EXPECT_EQ(headers("ls_player"), QStringList({"Num"}) + media);
    EXPECT_EQ(widget<QTreeWidget>("tr_search")->columnWidth(0), 278);
    EXPECT_EQ(widget<QTreeWidget>("ls_transfer_in")->columnWidth(7), 56);

    // Besides listing the items, checks that each combo starts on entry 0, which in all four
    // combos below is the empty item.
    auto items = [&](const char* name) {
        QStringList out;
        auto* combo = widget<QComboBox>(name);
        for (int i = 0; combo && i < combo->count(); ++i)
            out << combo->itemText(i);
        EXPECT_EQ(combo->currentIndex(), 0) << name;
        return out;
    };
    const QStringList ops = {"", "AT LEAST", "EQUAL TO", "AT BEST"};
    EXPECT_EQ(items("cb_search_bitrateop"), ops);
    EXPECT_EQ(items("cb_search_connop"), ops);
    EXPECT_EQ(
        items("cb_search_bitrate"),
        QStringList({"", "256 KB/s", "192 KB/s", "160 KB/s", "128 KB/s", "112 KB/s", "96 KB/s",
                     "80 KB/s", "64 KB/s", "56 KB/s", "48 KB/s", "32 KB/s", "24 KB/s", "20 KB/s"}));
    EXPECT_EQ(items("cb_search_conn"), QStringList({"", "T3", "T1", "DSL", "Cable", "ISDN-128K",
                                                    "ISDN-56K", "56K", "33.6", "28.8", "14.4"}));
}

TEST_F(MainWindowTest, ListGesturesAndHeaderButtonsBecomeEvents) {
    std::vector<UiEvent> seen;
    // Records every event so the test can check their order and fields afterwards.
    auto record = [&](App&, const UiEvent& e) { seen.push_back(e); };
    // The two button names are never clicked here; the header click at the end of the server part
    // arrives as bt_server_users.
    for (const char* name : {"ls_server", "tr_library", "bt_server_users", "bt_search_user"})
        on(app, name, record);
    window.show();
    view.switch_pane(1);
    view.list_insert("ls_server", 0, "one\t1.2.3.4\t8888");
    view.list_insert("ls_server", 1, "two\t5.6.7.8\t7777");
    auto* servers = widget<QTreeWidget>("ls_server");
    QApplication::processEvents();
    // Rows must be laid out, after processEvents, before their rectangles are real.
    QPoint second = servers->visualItemRect(servers->topLevelItem(1)).center();
    QTest::mouseClick(servers->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(servers->viewport(), Qt::LeftButton, {}, second);
    // A right click three pixels above the bottom of the viewport, below both rows, so no row is
    // under it.
    QTest::mouseClick(servers->viewport(), Qt::RightButton, {},
                      QPoint(5, servers->viewport()->height() - 3));
    // Column 4 of ls_server is "Users"; emitting the signal directly stands in for a click on that
    // header section.
    servers->header()->sectionClicked(4);
    // A double-click may also deliver plain clicks, so the later checks count back from the end:
    // header, right click, then the double click.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].widget, "ls_server");
    EXPECT_EQ(seen[0].row, 1);
    EXPECT_EQ(seen[0].clicks, 1);
    EXPECT_EQ(seen[seen.size() - 3].clicks, 2);
    EXPECT_EQ(seen[seen.size() - 2].row, -1); // right click below the last row
    EXPECT_EQ(seen[seen.size() - 2].button, 2);
    EXPECT_EQ(seen.back().widget, "bt_server_users");
    EXPECT_EQ(servers->topLevelItem(0)->text(1), "1.2.3.4");

    seen.clear();
    view.switch_pane(5);
    // tree_insert returns an id; the folder's id is passed as the parent of the song, and the
    // song's id comes back as the event's value.
    int dir = view.tree_insert("tr_library", 0, -1, "/music", 0);
    int song = view.tree_insert("tr_library", dir, -1, "a.mp3\t3,000", 1);
    view.tree_set_expanded("tr_library", dir, true);
    EXPECT_TRUE(view.tree_expanded("tr_library", dir));
    auto* library = widget<QTreeWidget>("tr_library");
    QApplication::processEvents();
    QTreeWidgetItem* item = library->topLevelItem(0)->child(0);
    QTest::mouseDClick(library->viewport(), Qt::LeftButton, {},
                       library->visualItemRect(item).center());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().row, 1);      // the place among the visible rows
    EXPECT_EQ(seen.back().value, song); // and, for trees, the item id
    // The song, inserted with a last argument of 1, shows an icon in its first column.
    EXPECT_FALSE(item->icon(0).isNull());
    view.tree_remove("tr_library", dir);
    EXPECT_EQ(library->topLevelItemCount(), 0);
    // Removing the folder also removes its child, so the song's id no longer reports as expanded.
    EXPECT_FALSE(view.tree_expanded("tr_library", song));
}

// The panes turn with Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp whichever field
// holds the focus: an input line, a text field, a combo box, a list, a slider.
TEST_F(MainWindowTest, CtrlTabAndCtrlPageKeysTurnPanesFromAnyField) {
    window.show();
    // The window must be active or setFocus below does not give the field the focus, and the
    // assertion on the focus widget fails.
    QApplication::setActiveWindow(&window);
    auto* pages = widget<QTabWidget>("pg_base");
    const int n = pages->count();
    // Climbs parents until it reaches a widget that is itself a page of pg_base, and returns that
    // page's index, or -1 when it finds none.
    auto pane_of = [&](QWidget* w) {
        while (w && pages->indexOf(w) < 0)
            w = w->parentWidget();
        return pages->indexOf(w);
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Keys {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    for (Keys k : {Keys{Qt::Key_Tab, ctrl, 1}, Keys{Qt::Key_Backtab, ctrl | Qt::ShiftModifier, -1},
                   Keys{Qt::Key_PageDown, ctrl, 1}, Keys{Qt::Key_PageUp, ctrl, -1}}) {
        for (const char* start : {"mt_status_input", "tx_search_artist", "cb_search_bitrateop",
                                  "tr_search", "sl_player"}) {
            auto* field = widget<QWidget>(start);
            int first = pane_of(field);
            ASSERT_GE(first, 0) << start;
            pages->setCurrentIndex(first);
            field->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), field) << start;
            std::vector<int> seen, wanted;
            // n + 1 presses go once around all the panes and one step further, so the wrap past
            // the starting pane is checked too.
            for (int i = 1; i <= n + 1; ++i) {
                // Each press goes to whichever widget holds the focus now, since turning the pane
                // may move the focus.
                QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
                seen.push_back(pages->currentIndex());
                // Adding n keeps backward steps non-negative: with n = 8, first = 0 and step -1, i
                // = 1 gives (-1 % 8 + 8) % 8 = 7, the last pane.
                wanted.push_back(((first + k.step * i) % n + n) % n);
            }
            EXPECT_EQ(seen, wanted) << k.key << " from " << start;
        }
    }
}

TEST_F(MainWindowTest, MenusAskTheirHandlersBeforeShowing) {
    std::vector<std::string> seen;
    on(app, "mn_file", [&](App& a, const UiEvent& e) {
        seen.push_back(e.widget);
        // A handler may change the menu's items before it shows; this one disables Connect.
        a.view->set_enabled("mn_file_connect", false);
    });
    on(app, "mn_view_player", [&](App& a, const UiEvent&) { a.view->switch_pane(6); });
    auto* menu = widget<QMenu>("mn_file");
    // Emitting aboutToShow runs the registered handler without opening the menu on screen.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(seen, std::vector<std::string>{"mn_file"});
    EXPECT_FALSE(window.findChild<QAction*>("mn_file_connect")->isEnabled());
    // trigger() runs the item's handler at once, so the pane has changed by the next line.
    window.findChild<QAction*>("mn_view_player")->trigger();
    EXPECT_EQ(view.current_pane(), 6);
}

TEST_F(MainWindowTest, SetUpAndPaneScreenshots) {
    // Every row in the pictures comes from the program: its files read at start, a scan of a
    // real folder, messages from the server, a download request and the play list.
    make_user_dirs(app.home_dir);
    // Written before init_application so the program reads these files at start; the server row
    // and the hot list feed the Server and Hot List panes.
    std::ofstream(user_file(app, "servers.txt"))
        << "Napster directory\n10.0.0.1 8888 OpenNap 1234 567890 1234 server.example.org\n";
    std::ofstream(user_file(app, "hotlist.txt")) << "friend 1\naway 0\n";
    TempDir music;
    std::filesystem::create_directories(music.path / "Artist" / "Album");
    std::string song = make_mp3((music.path / "Artist" / "Album").string(), "Song.mp3", 2);
    make_mp3((music.path / "Artist").string(), "Other Tune.mp3", 1,
             {.bitrate = 0, .mono = true, .vbr = true});
    // The play list file beside the songs; the scan below still counts two files.
    std::ofstream(music.path / "Artist" / "best.m3u") << "Other Tune.mp3\n";

    ASSERT_EQ(init_application(app, {}), 0);
    main_window_setup(app, 1);
    window.show();
    main_window_setup(app, 2);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(663, 469)); // the panes fit the window's own size
    std::string console = view.text("mt_status");
    int lines = 0;
    // Counts only lines that start with '[' and are longer than eight characters, which the two
    // start-up banners must be.
    for (QString l : QString::fromStdString(console).split('\n'))
        if (l.startsWith('[') && l.size() > 8) ++lines;
    EXPECT_GE(lines, 2) << console; // the two banners

    // The connection state is set by hand so the messages below are handled as though a server
    // were answering a search.
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    app.nap.searching = true;
    // The last row is as wide as a result gets in practice: an hour-long mix near 100 MB.
    for (const char* result :
         {"\"C:\\Music\\Artist - Song.mp3\" 0123 4567890 128 44100 260 someone 16777343 8 0",
          "\"C:\\Music\\Other - Tune.mp3\" 0123 3210000 192 44100 185 other 16777343 3 0",
          "\"C:\\Mixes\\Long Mix.mp3\" 0123 99999999 320 48000 3599 longnickname 16777343 6 "
          "0"}) {
        std::string payload = result;
        // Each row is passed with its byte length and message code 201; code 202 follows with an
        // empty payload.
        dispatch_message(app, int(payload.size()), 201, payload);
    }
    dispatch_message(app, 0, 202, "");
    std::string online = "friend 8";
    dispatch_message(app, int(online.size()), 209, online);
    // Downloads are asked for the first two search results.
    request_download(app, DownloadSource::search, 0);
    // A song of a few megabytes at 1.2 MB/s: as wide as a transfer row usually gets.
    request_download(app, DownloadSource::search, 1);
    for (auto& t : app.transfers.slots) {
        // Slots may be empty; only the transfer of 4,567,890 bytes, the first result, is made to
        // look busy.
        if (!t || t->size != 4567890) continue;
        t->state = TransferState::downloading;
        // 2,450,000 bytes received over 2 s is about 1.2 MB/s, with 9,999,999 as the expected
        // total.
        t->start_time = clock.now() - 2;
        t->expected_size = 9999999;
        t->received = 2450000;
        t->offset = 0;
    }
    // Someone taking one of our songs, halfway through.
    auto upload = std::make_unique<TransferRecord>();
    upload->direction = TransferDirection::upload;
    upload->state = TransferState::uploading;
    upload->user = "longnickname";
    upload->filename = "C:\\Shared\\Artist - Shared Song.mp3";
    upload->size = upload->expected_size = 5123456;
    // 2,600,000 of 5,123,456 bytes, about half, over 3 s.
    upload->received = 2600000;
    upload->start_time = clock.now() - 3;
    add_transfer(app, std::move(upload));
    // Rows are redrawn for every slot, since the fields were set directly rather than through the
    // program's transfer code.
    for (int slot = 0; slot < int(app.transfers.slots.size()); ++slot)
        update_transfer_row(app, slot);
    show_transfer_count(app);
    show_upload_count(app);

    widget<QLineEdit>("tx_library_path")->setText(QString::fromStdString(music.str()));
    handle_event(app, ui_event("bt_library_scan"));
    // The scan runs step by step; the bound of 1000 steps ends a scan that never finishes, and the
    // assertion after it then fails.
    for (int step = 0; app.library.scanning() && step < 1000; ++step)
        library_scan_step(app);
    ASSERT_FALSE(app.library.scanning());
    EXPECT_EQ(app.library.total_files, 2) << view.text("lb_library");
    // Expanding every branch puts the nested song rows on screen for the width checks.
    widget<QTreeWidget>("tr_library")->expandAll();

    // Three songs, the last one paused near the end of an hour, as a long list shows it.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(add_playlist_file(app, song), i);
    refresh_playlist_view(app);
    for (auto& entry : app.playlist.entries)
        entry->length_ms = 3600000;
    app.playlist.current = 2;
    app.player.status = player_status::paused;
    // 3,599,000 ms is 59:59 into a track of 3,600,000 ms, one hour.
    app.player.position_ms = 3599000;
    app.player.track_length_ms = 3600000;
    show_track_number(app);
    show_total_time(app);
    show_time(app);
    view.set_text("tx_player_file", "A rather long file name of a song.mp3");
    view.set_text("tx_player_artist", "An Artist With A Long Name");
    view.set_text("tx_player_title", "A Title That Goes On And On");

    // Every cell but the file name (which may be any length) shows whole, as the view draws it
    // (elided to the cell less its margins); so does a user name of twelve letters, except in
    // the narrow column of the transfer list. So does every word of that list's Status column.
    auto shows_whole = [](QTreeWidget* tree, int column, const QString& text) {
        // The room for text is the column width less a margin on each side, that margin being the
        // style's focus frame margin plus one pixel.
        int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        int room = tree->columnWidth(column) - 2 * margin;
        // The text shows whole when eliding it to that room leaves it unchanged.
        return tree->fontMetrics().elidedText(text, Qt::ElideRight, room) == text;
    };
    for (const char* name : {"ls_server", "tr_search", "tr_hotlist", "ls_transfer_in",
                             "ls_transfer_out", "tr_library", "ls_player"}) {
        auto* tree = widget<QTreeWidget>(name);
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            for (int c = 1; c < tree->columnCount(); ++c) {
                // The User column of the two transfer lists is left out; these lists are named
                // ls_transfer_*.
                if (tree->headerItem()->text(c) == "User" &&
                    tree->objectName().startsWith("ls_transfer_"))
                    continue;
                EXPECT_TRUE(shows_whole(tree, c, (*it)->text(c)))
                    << name << " column " << tree->headerItem()->text(c).toStdString() << ": "
                    << (*it)->text(c).toStdString();
            }
    }
    auto* transfers = widget<QTreeWidget>("ls_transfer_in");
    std::vector<std::string> words;
    // Every state from 1 through uploading and every error code from 1 through error_read must fit
    // in column 3, Status, of the inbound list.
    for (int state = 1; state <= int(TransferState::uploading); ++state)
        words.push_back(transfer_state_text(TransferState(state)));
    for (int error = 1; error <= error_read; ++error)
        words.push_back(transfer_error_text(error));
    for (const std::string& word : words)
        EXPECT_TRUE(shows_whole(transfers, 3, QString::fromStdString(word))) << word;

    // Saves one screenshot for each of the eight panes, pane_0 to pane_7.
    for (int pane = 0; pane < 8; ++pane) {
        view.switch_pane(pane);
        EXPECT_TRUE(save_screenshot(window, QStringLiteral("pane_%1").arg(pane))) << pane;
    }
    // A wider window widens the file names only.
    view.switch_pane(2);
    auto* search = widget<QTreeWidget>("tr_search");
    QApplication::processEvents();
    int name_width = search->columnWidth(0), size_width = search->columnWidth(1);
    // Widening the window by 200 pixels must grow column 0 by exactly 200 and leave column 1 as it
    // was; the old width is restored afterwards.
    window.resize(window.width() + 200, window.height());
    QApplication::processEvents();
    EXPECT_EQ(search->columnWidth(0), name_width + 200);
    EXPECT_EQ(search->columnWidth(1), size_width);
    window.resize(window.width() - 200, window.height());
    QApplication::processEvents();

    // The Player pane: no field or time line covers another, and each line fits.
    view.switch_pane(6);
    QApplication::processEvents();
    auto* pane = window.findChild<QWidget*>("pn_player");
    ASSERT_TRUE(pane);
    std::vector<QWidget*> parts;
    for (const char* name : {"tx_player_file", "tx_player_artist", "tx_player_title",
                             "lb_player_pnum", "lb_player_ptime", "lb_player_time"}) {
        auto* w = pane->findChild<QWidget*>(name);
        ASSERT_TRUE(w && w->isVisible()) << name;
        parts.push_back(w);
    }
    // Maps each widget into the pane's coordinates, so widgets with different parents can be
    // compared.
    auto area = [&](QWidget* w) { return QRect(w->mapTo(pane, QPoint(0, 0)), w->size()); };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(area(parts[i]).intersects(area(parts[j])))
                << parts[i]->objectName().toStdString() << " overlaps "
                << parts[j]->objectName().toStdString();
        // A label's text must fit the width of its contents rectangle, without eliding.
        if (auto* label = qobject_cast<QLabel*>(parts[i])) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    show_about(app);
    QApplication::processEvents();
    auto* about = window.findChild<QWidget*>("dl_about");
    ASSERT_TRUE(about && about->isVisible());
    EXPECT_FALSE(view.text("lb_about_version").empty());
    // The dialog's screenshot is saved, but its result is not checked.
    save_screenshot(*about, "dl_about");
}
