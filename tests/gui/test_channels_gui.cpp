// The Channels pane and a channel window in the real window, used from the keyboard only:
// list, join, talk, the member list and its menu, a kick, and leaving by closing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "channel_window.h"
#include "chat/channel_list.h"
#include "chat/channel_windows.h"
#include "chat/chat.h"
#include "core/panes.h"
#include "gui/screenshot.h"
#include "gui_app.h"
#include "message_window.h"
#include "net/commands.h"
#include "net/dispatch.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// The App takes itself to be logged in to a server whose socket is the program end of a
// SocketPeer, so frames it sends can be read back from server, and frames from the server are fed
// straight to dispatch_message.
struct ChannelsGui : ::testing::Test, GuiFixture {
    SocketPeer server;
    ChannelsGui() {
        set_field(app.settings.user_name, "me");
        app.nap.socket = server.program_fd();
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        // Command lines the App raises through its hook go to run_command, the same function the
        // rejoin step below calls directly.
        app.hooks.run_command = [](App& a, const std::string& line) { run_command(a, line); };
        register_chat(app);
        window.show();
    }
    void receive(int type, const std::string& payload) {
        // The length passed is the payload size, as a frame header would carry it.
        dispatch_message(app, int(payload.size()), type, payload);
    }
    Frame last_sent() {
        auto frames = server.frames();
        // Yields an empty Frame when nothing was sent, so a comparison fails instead of reading
        // past an empty vector.
        return frames.empty() ? Frame{} : frames.back();
    }
    template <typename W> W* find(const char* name) { return window.findChild<W*>(name); }
    void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(w, k, m); }
};

} // namespace

TEST_F(ChannelsGui, ListJoinTalkMembersKickAndLeaveFromTheKeyboard) {
    auto* tabs = find<QTabWidget>("pg_base");
    auto* pane = find<QWidget>("pn_channels");
    // The Channels tab sits at index 4, yet switch_pane(4) below shows the Transfer pane: pane
    // numbers and tab positions differ.
    EXPECT_EQ(tabs->indexOf(pane), 4);
    EXPECT_EQ(tabs->tabText(4), "Channels");
    view.switch_pane(pane_channels);
    EXPECT_EQ(tabs->currentWidget(), pane);
    EXPECT_EQ(view.current_pane(), pane_channels);
    view.switch_pane(4); // the Transfer pane keeps its number
    EXPECT_EQ(tabs->currentWidget()->objectName(), "pn_transfer");
    view.switch_pane(pane_channels);

    // The list: Refresh, then the server's channels.
    QTest::mouseClick(find<QWidget>("bt_channels_refresh"), Qt::LeftButton);
    // An empty 617 requests the list; the server answers with one 618 per channel and closes the
    // list with its own empty 617.
    EXPECT_EQ(last_sent(), (Frame{617, ""}));
    receive(618, "#music 12 All kinds of music");
    receive(618, "#talk 3 Just talk");
    receive(618, "#quiet 0 ");
    receive(617, "");
    auto* list = find<QTreeWidget>("ls_channels");
    // Rows come out sorted by name, although they arrived as #music, #talk, #quiet.
    EXPECT_EQ(column_texts(list, 0), (std::vector<std::string>{"#music", "#quiet", "#talk"}));
    EXPECT_EQ(find<QLabel>("lb_channels")->text(), "Channels: 3");
    save_screenshot(window, "channels_pane");

    // Return on a row joins it; Return in the name field joins the typed one.
    list->setFocus();
    // Home then Down selects the second sorted row, #quiet, which Return joins.
    key(list, Qt::Key_Home);
    key(list, Qt::Key_Down);
    key(list, Qt::Key_Return);
    EXPECT_EQ(last_sent(), (Frame{400, "#quiet"}));
    auto* name = find<QLineEdit>("tx_channels_name");
    name->setFocus();
    // The typed name keeps its capital: the join frame carries "#Music".
    QTest::keyClicks(name, "#Music");
    key(name, Qt::Key_Return);
    EXPECT_EQ(last_sent(), (Frame{400, "#Music"}));

    // The server confirms in lower case, yet the title and the frames sent later use "#Music", the
    // name as typed when joining.
    receive(405, "#music");
    receive(410, "#music All kinds of music");
    // Each 408 adds one member, a nick followed by two numbers, in arrival order; 409 then ends
    // the list.
    for (const char* nick : {"zoe 120 8", "bob 40 4", "Alice 3 10", "me 0 0"})
        receive(408, std::string("#music ") + nick);
    receive(409, "#music");
    int id = find_channel(app, "#music");
    ui::ChannelWindow* w = view.channel_window(id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Channel: #Music");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->findChild<QLineEdit*>("tx_channel_topic")->text(), "All kinds of music");
    // Members sort without regard to case: Alice before bob, me before zoe.
    EXPECT_EQ(column_texts(w->members(), 0),
              (std::vector<std::string>{"Alice", "bob", "me", "zoe"}));
    EXPECT_EQ(w->findChild<QLabel*>("lb_channel_users")->text(), "4 members");
    EXPECT_EQ(w->focusWidget(), w->input());

    // Talk both ways.
    QTest::keyClicks(w->input(), "hello all");
    key(w->input(), Qt::Key_Return);
    EXPECT_EQ(last_sent(), (Frame{402, "#Music hello all"}));
    EXPECT_TRUE(w->input()->text().isEmpty());
    receive(403, "#music bob hi me, welcome");
    // The 824 line is shown as an action, "* zoe waves", with its quotes dropped.
    receive(824, "#music zoe \"waves\"");
    receive(406, "#music carol 5 6");
    QString text = w->output()->toPlainText();
    EXPECT_TRUE(text.contains("] <me> hello all\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("] <bob> hi me, welcome\n"));
    EXPECT_TRUE(text.contains("] * zoe waves\n"));
    EXPECT_TRUE(text.contains("] * carol has joined\n"));
    // Up recalls the last sent line even though sending emptied the field.
    key(w->input(), Qt::Key_Up); // the history
    EXPECT_EQ(w->input()->text(), "hello all");
    w->input()->clear();
    save_screenshot(*w, "channel_window");

    // Tab to the member list; the menu key opens its menu at the current row.
    key(w->input(), Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->members());
    // Row 1 of the sorted members is bob, which the menu must record as menu_nick.
    w->members()->setCurrentItem(w->members()->topLevelItem(1)); // bob
    key(w->members(), Qt::Key_Menu);
    auto* menu = find<QMenu>("mn_channel");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(app.chat.menu_nick, "bob");
    QStringList items;
    for (QAction* a : menu->actions())
        items << QString(a->text()).remove('&') + (a->isEnabled() ? "" : " (dimmed)");
    EXPECT_EQ(items, QStringList({"Message", "User Information", "Browse Files", "Add to Hot List",
                                  "Ignore User", "Stop Ignoring (dimmed)"}));
    save_screenshot(*menu, "channel_member_menu");
    key(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    // Return on the member row opens a private message window; it takes slot 0, being the first
    // one.
    key(w->members(), Qt::Key_Return); // as a double click: a message window
    ASSERT_TRUE(view.message_window(0));
    EXPECT_EQ(view.message_window(0)->windowTitle(), "Messages From/To: bob");

    // Kicked: the window says so and greys its input and members, and stays.
    receive(401, "#music");
    EXPECT_FALSE(w->input()->isEnabled());
    EXPECT_FALSE(w->members()->isEnabled());
    EXPECT_TRUE(w->output()->toPlainText().contains("* You are no longer in #Music !"));
    save_screenshot(*w, "channel_window_kicked");
    int frames = int(server.frames().size());
    w->close();
    // Closing the window after the kick sends no frame and drops the channel record.
    EXPECT_EQ(int(server.frames().size()), frames); // not in it: nothing to leave
    EXPECT_FALSE(channel_at(app, id));

    // Joined again and closed: we leave.
    run_command(app, "/join #music");
    // The upper-case confirmation still matches find_channel("#music"), so channel lookup ignores
    // case.
    receive(405, "#MUSIC");
    id = find_channel(app, "#music");
    ASSERT_TRUE(view.channel_window(id));
    view.channel_window(id)->close();
    // Closing a joined window sends the leave, 401, with the name as given to /join.
    EXPECT_EQ(last_sent(), (Frame{401, "#music"}));
}
