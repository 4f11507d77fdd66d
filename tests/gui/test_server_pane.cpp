// The Server pane offscreen: filled from servers.txt, sorted by a header, a double click
// filling the fields and connecting to the server of that row.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <fstream>

#include "core/settings.h"
#include "core/text.h"
#include "gui_app.h"
#include "net/connection.h"
#include "net/server_list.h"
#include "screenshot.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Fills the default settings with a home server, a user and a password before the pane is built,
// and registers the server-list handlers.
struct ServerPane : ::testing::Test, GuiFixture {
    ServerPane() {
        make_default_settings(app);
        make_user_dirs(app.home_dir);
        set_field(app.settings.server_host, "home.example.org");
        app.settings.server_port = 8888;
        app.settings.server_type = 2;
        set_field(app.settings.user_name, "alice");
        // The password is stored through scramble_text, not as typed.
        set_field(app.settings.password, scramble_text("secret"));
        register_server_list_handlers(app);
    }
    QTreeWidget* list() { return window.findChild<QTreeWidget*>("ls_server"); }
    std::vector<std::string> column(int c) { return column_texts(list(), c); }
    void shoot(const char* name) { EXPECT_TRUE(save_screenshot(window, name)) << name; }
};

TEST_F(ServerPane, FilledSortedAndADoubleClickConnects) {
    ScriptedServer server;
    // The first line is a heading. The three rows that follow are given in an order the list does
    // not keep.
    std::ofstream(user_file(app, "servers.txt"))
        << "Napster directory\n"
        << "10.1.0.7 8888 OpenNap 2345 1200000 4400 opennap.example.net\n"
        << "127.0.0.1 " << server.port() << " Loopback 12 3456 7 local\\test\n"
        << "10.9.9.9 6699 Zeta 880 99000 310 zeta.example.com\n";
    start_server_list(app);
    window.show();
    view.switch_pane(1);
    shoot("server_pane");
    // The two built-in rows (the redirector and the home server from settings) lead the list. The
    // file rows follow in falling order of their fifth field (2345, 880, 12), not in file order.
    EXPECT_EQ(column(0),
              (std::vector<std::string>{"redir.opennap.net", "home.example.org",
                                        "opennap.example.net", "zeta.example.com", "local\\test"}));
    EXPECT_EQ(column(1)[0], "* REDIRECTOR *");
    // Counts in column 4 are shown with thousands separators.
    EXPECT_EQ(column(4)[2], "2,345");

    // The "Network" header: the built-in rows stay on top.
    QHeaderView* header = list()->header();
    // Clicks 5 pixels inside the left edge of header section 3, at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    QApplication::processEvents();
    // The chosen sort column is kept in the settings.
    EXPECT_EQ(app.settings.server_list_sort, 3u);
    // The built-in rows stay first ("Napster", then the home row's empty network), and the file
    // rows go into ascending network order.
    EXPECT_EQ(column(3), (std::vector<std::string>{"Napster", "", "Loopback", "OpenNap", "Zeta"}));
    shoot("server_pane_by_network");

    // After the sort, row 2 is the Loopback entry that points at the scripted server.
    QTreeWidgetItem* row = list()->topLevelItem(2);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                       list()->visualItemRect(row).center());
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<QLineEdit*>("tx_server_host")->text(), "127.0.0.1");
    // The double click copies the row's host and port into the connection fields before it
    // connects.
    EXPECT_EQ(window.findChild<QSpinBox*>("ni_server_port")->value(), server.port());
    EXPECT_EQ(app.nap.state, nap_connect_requested);
    EXPECT_EQ(app.nap.kind, kind_server);
    // Each pass steps the program's connection and then polls the scripted server, until the
    // server's first received frame is of type 2.
    bool login = run_until(
        [&] {
            auto frames = server.frames();
            return !frames.empty() && frames[0].type == 2;
        },
        [&] {
            connection_step(app);
            server.poll();
        });
    EXPECT_TRUE(login);
    shoot("server_pane_connecting");
    // Disconnects so that no open connection outlives the test.
    disconnect(app);
}

} // namespace
