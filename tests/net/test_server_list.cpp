// The server list: servers.txt, the built-in rows, the sort, the rows, the pane's gestures.
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings.h"
#include "core/text.h"
#include "net/server_list.h"
#include "support/fixture.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::ui_event;

// The heading, the empty line, the line whose port is a word, the one with port 70000 and the last
// line are skipped; missing fields read as empty text or -1, leaving five rows.
TEST(ServersText, ReadsCutsAndSkipsLines) {
    std::string long_name(150, 'n');
    std::string long_line = "1.2.3.4 8888 Net 1 2 3 far " + std::string(2000, 'x') + " 5.6.7.8 9";
    std::string text = "Napster servers, updated daily\n"            // no dot in it: "updated"
                       "\n"                                          // empty
                       "10.0.0.1 8888 OpenNap 1234 56789 12 one\r\n" // CRLF
                       "10.0.0.2 7777\n"                             // fields missing
                       "10.0.0.3 port Net 1 2 3 nameless\n"          // no port
                       "10.0.0.4 70000 Net 1 2 3 far\n"              // port out of range
                       "123456789012345678901234.x 8888 " +
                       long_name + " x -5 7 " + long_name + "\n" + long_line + "\n" +
                       std::string("10.0.0.5 9\0junk. 1 2 3", 23) + "\n" +
                       "\x01\xff\x7f.\x80 \xfe\n";
    std::vector<ServerEntry> rows = parse_servers_text(text, 1000);
    ASSERT_EQ(rows.size(), 5u);

    EXPECT_EQ(rows[0].address, "10.0.0.1");
    EXPECT_EQ(rows[0].port, 8888);
    EXPECT_EQ(rows[0].network, "OpenNap");
    EXPECT_EQ(rows[0].users, 1234);
    EXPECT_EQ(rows[0].files, 56789);
    EXPECT_EQ(rows[0].gigs, 12);
    EXPECT_EQ(rows[0].host, "one");
    EXPECT_EQ(rows[0].special, server_listed);
    EXPECT_EQ(rows[0].kind, 2);

    EXPECT_EQ(rows[1].port, 7777);
    EXPECT_EQ(rows[1].network, "");
    EXPECT_EQ(rows[1].users, -1);
    EXPECT_EQ(rows[1].host, "");

    // Addresses keep at most 19 characters and the network and host names 99, so the 24-character
    // address and the 150-character names are cut.
    EXPECT_EQ(rows[2].address, "1234567890123456789");
    EXPECT_EQ(rows[2].network, std::string(99, 'n'));
    EXPECT_EQ(rows[2].users, -1); // "x"
    // A negative count reads as -1, just like a non-number.
    EXPECT_EQ(rows[2].files, -1); // negative
    EXPECT_EQ(rows[2].host, std::string(99, 'n'));

    // The tail of an over-long line is not a line of its own.
    EXPECT_EQ(rows[3].address, "1.2.3.4");
    EXPECT_EQ(rows[3].host, "far");
    // A zero byte ends the line.
    EXPECT_EQ(rows[4].address, "10.0.0.5");
    EXPECT_EQ(rows[4].port, 9);
    EXPECT_EQ(rows[4].network, "");
}

// Parsing stops once the given number of rows is reached, here 998 of 1500 lines; a limit of 0
// returns nothing.
TEST(ServersText, StopsWhenTheSlotsAreFull) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text +=
            "10.0.0." + std::to_string(i % 250) + " 8888 Net 1 2 3 s" + std::to_string(i) + "\n";
    EXPECT_EQ(parse_servers_text(text, 998).size(), 998u);
    EXPECT_TRUE(parse_servers_text(text, 0).empty());
}

// Sort 4 orders by users, most first, which is why a\Yak with 3000 users is the first listed row
// after loading; the configured host supplies the DEFAULT built-in row.
struct ServerList : ::testing::Test, AppFixture {
    ServerList() {
        app.home_dir = home.str();
        make_user_dirs(app.home_dir);
        set_field(app.settings.server_host, "mine.example.org");
        app.settings.server_port = 7777;
        app.settings.server_type = 2;
        app.settings.server_list_sort = 4;
        register_server_list_handlers(app);
    }
    void write_list(const std::string& text) {
        std::ofstream(user_file(app, "servers.txt"), std::ios::binary) << text;
    }
    const std::vector<std::string>& rows() { return view.lists["ls_server"]; }
    std::vector<std::string> first_column() {
        std::vector<std::string> names;
        for (const std::string& row : rows())
            names.push_back(row.substr(0, row.find('\t')));
        return names;
    }
    void account() {
        set_field(app.settings.user_name, "alice");
        // The password is stored in scrambled form, as the settings keep it.
        set_field(app.settings.password, scramble_text("secret"));
    }
};

// The last field of each line, backslash included, is the name shown in the first column.
const char* three_servers = "10.0.0.2 8888 beta 50 4000 9 b\\zed\n"
                            "10.0.0.1 9999 Alpha 3000 100 7 a\\Yak\n"
                            "10.0.0.3 7000 gamma 700 20000 8 c\\xen\n";

// Without servers.txt only the redirector and the configured server appear, each with its mark in
// the address column, and load_server_list returns -1.
TEST_F(ServerList, BuiltInRowsAloneWithoutAFile) {
    start_server_list(app);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"redir.opennap.net\t* REDIRECTOR *\t8875\tNapster\t\t\t",
                                        "mine.example.org\t* DEFAULT *\t7777\t\t\t\t"}));
    EXPECT_EQ(load_server_list(app), -1);

    // The configured server is the redirector itself: one built-in row.
    set_field(app.settings.server_host, redirector_host());
    start_server_list(app);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ServerList, RowsSortedByEachColumnBelowTheBuiltInRows) {
    write_list(three_servers);
    ASSERT_EQ(load_server_list(app), 0);
    ASSERT_EQ(rows().size(), 5u);
    EXPECT_EQ(rows()[2], "a\\Yak\t10.0.0.1\t9999\tAlpha\t3,000\t100\t7");

    struct Case {
        const char* button;
        std::vector<std::string> order;
    };
    // Built-in rows stay on top in every order. Server compares names after the backslash without
    // regard to case (xen, Yak, zed); address and network ascend, network also ignoring case;
    // port, users, files and gigs put the largest first.
    for (const Case& c : std::vector<Case>{{"bt_server_server", {"c\\xen", "a\\Yak", "b\\zed"}},
                                           {"bt_server_ip", {"a\\Yak", "b\\zed", "c\\xen"}},
                                           {"bt_server_port", {"a\\Yak", "b\\zed", "c\\xen"}},
                                           {"bt_server_network", {"a\\Yak", "b\\zed", "c\\xen"}},
                                           {"bt_server_users", {"a\\Yak", "c\\xen", "b\\zed"}},
                                           {"bt_server_files", {"c\\xen", "b\\zed", "a\\Yak"}},
                                           {"bt_server_gigs", {"b\\zed", "c\\xen", "a\\Yak"}}}) {
        handle_event(app, ui_event(c.button));
        std::vector<std::string> expected = {"redir.opennap.net", "mine.example.org"};
        expected.insert(expected.end(), c.order.begin(), c.order.end());
        EXPECT_EQ(first_column(), expected) << c.button;
    }
    // Gigs is the last button pressed, and it stores sort 6.
    EXPECT_EQ(app.settings.server_list_sort, 6u);

    // The column already chosen: nothing is redrawn.
    view.lists["ls_server"].clear();
    handle_event(app, ui_event("bt_server_gigs"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(ServerList, PressingARowFillsTheFieldsAndDoubleClickConnects) {
    write_list(three_servers);
    load_server_list(app);
    // Gesture arguments are row, button and clicks. A press on row 2, the first listed server,
    // fills host and port from its address; button 2 on the redirector row also pops mn_server
    // without connecting.
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, 2));
    EXPECT_EQ(view.texts["tx_server_host"], "10.0.0.1"); // the address, not the name
    EXPECT_EQ(view.values["ni_server_port"], 9999);
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, 0, 2));
    EXPECT_EQ(view.texts["tx_server_host"], "redir.opennap.net");
    EXPECT_EQ(view.values["ni_server_port"], 8875);
    EXPECT_EQ(view.popups, std::vector<std::string>{"mn_server"});
    EXPECT_EQ(app.nap.state, nap_idle);

    // Without an account: the box, and no connection.
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, 2, 1, 2));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].second, "You need to set your account information first !\n");
    EXPECT_EQ(app.nap.state, nap_idle);

    // With an account and auto_switch set, a double click requests the connection as a server and
    // moves the window to pane 0.
    account();
    app.settings.auto_switch = 1;
    view.pane = 1;
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, 2, 1, 2));
    EXPECT_EQ(app.nap.state, nap_connect_requested);
    EXPECT_EQ(app.nap.host, "10.0.0.1");
    EXPECT_EQ(app.nap.port, 9999);
    EXPECT_EQ(app.nap.kind, kind_server);
    EXPECT_EQ(view.pane, 0);

    // Below the last row: no selection, nothing connects, the menu items go dim.
    app.nap = Nap{};
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, -1, 1, 2));
    EXPECT_EQ(app.servers.selected, -1);
    EXPECT_EQ(app.nap.state, nap_idle);
    handle_event(app, ui_event("mn_server", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_server_connect"]);
    EXPECT_FALSE(view.enabled["mn_server_default"]);
}

// The redirector name matches only exactly: in upper case it connects as an ordinary server. An
// empty host or port 0 requests nothing.
TEST_F(ServerList, TheTypedRedirectorHostConnectsAsARedirector) {
    account();
    struct Case {
        const char* host;
        int port;
        int state, kind;
    };
    for (const Case& c : {Case{"redir.opennap.net", 8875, nap_connect_requested, kind_redirector},
                          Case{"REDIR.opennap.net", 8875, nap_connect_requested, kind_server},
                          Case{"", 8888, nap_idle, kind_server},
                          Case{"host.example.org", 0, nap_idle, kind_server}}) {
        app.nap = Nap{};
        view.texts["tx_server_host"] = c.host;
        view.values["ni_server_port"] = c.port;
        handle_event(app, ui_event("tx_server_host", UiEvent::Activate));
        EXPECT_EQ(app.nap.state, c.state) << c.host;
        EXPECT_EQ(app.nap.kind, c.kind) << c.host;
    }
}

TEST_F(ServerList, SetDefaultMovesTheMarkAndFillsTheSettings) {
    write_list(three_servers);
    load_server_list(app);
    // Row 3 is c\xen, second by users after the two built-in rows.
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, 3, 2));
    handle_event(app, ui_event("mn_server", UiEvent::MenuOpen));
    EXPECT_TRUE(view.enabled["mn_server_default"]);
    handle_event(app, ui_event("mn_server_default", UiEvent::Menu));
    EXPECT_EQ(field_text(app.settings.server_host), "c\\xen");
    EXPECT_EQ(app.settings.server_port, 7000u);
    EXPECT_EQ(app.settings.server_type, 2u);
    // The new default moves to second place with the DEFAULT mark in its address column, and the
    // old configured server becomes an ordinary row at the end.
    EXPECT_EQ(first_column(), (std::vector<std::string>{"redir.opennap.net", "c\\xen", "a\\Yak",
                                                        "b\\zed", "mine.example.org"}));
    EXPECT_EQ(rows()[1], "c\\xen\t* DEFAULT *\t7000\tgamma\t700\t20,000\t8");

    // The redirector becomes the configured server but keeps its own mark.
    handle_event(app, ui_event("ls_server", UiEvent::Gesture, 0, 2));
    handle_event(app, ui_event("mn_server_default", UiEvent::Menu));
    EXPECT_EQ(field_text(app.settings.server_host), "redir.opennap.net");
    // Choosing the redirector stores server type 1, and no row keeps the DEFAULT mark.
    EXPECT_EQ(app.settings.server_type, 1u);
    EXPECT_EQ(rows()[0].find("\t* REDIRECTOR *\t"), rows()[0].find('\t'));
    for (std::size_t i = 1; i < rows().size(); ++i)
        EXPECT_EQ(rows()[i].find("* DEFAULT *"), std::string::npos) << rows()[i];
}

TEST_F(ServerList, AFullTableKeepsTheBuiltInRows) {
    std::string text;
    for (int i = 0; i < 1200; ++i)
        text += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + " 8888 N " +
                std::to_string(i) + " 0 0 s\n";
    write_list(text);
    ASSERT_EQ(load_server_list(app), 0);
    EXPECT_EQ(app.servers.entries.size(), 1000u);
    EXPECT_EQ(rows().size(), 1000u);
    EXPECT_EQ(first_column()[0], "redir.opennap.net");
    EXPECT_EQ(first_column()[1], "mine.example.org");
    EXPECT_EQ(rows()[2], "s\t10.0.3.247\t8888\tN\t997\t0\t0"); // most users first
}

} // namespace
} // namespace quavern
