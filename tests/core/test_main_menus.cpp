#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

#include "app/main_menus.h"
#include "core/settings.h"
#include "net/wire.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct Menus : ::testing::Test, AppFixture {
    Menus() { register_main_menus(app); }
    void choose(const char* item) { handle_event(app, {item, UiEvent::Menu}); }
    void open(const char* menu) { handle_event(app, {menu, UiEvent::MenuOpen}); }
};

} // namespace

TEST_F(Menus, FileAndActionsItemsFollowTheConnection) {
    open("mn_file");
    EXPECT_FALSE(view.enabled["mn_file_connect"]); // no password yet
    EXPECT_FALSE(view.enabled["mn_file_disconnect"]);
    EXPECT_FALSE(view.enabled["mn_file_changepass"]);
    set_field(app.settings.user_name, "me");
    store_password(app.settings.password, "secret");
    open("mn_file");
    EXPECT_TRUE(view.enabled["mn_file_connect"]);

    app.nap.state = nap_logged_in;
    app.nap.kind = kind_redirector;
    open("mn_actions");
    EXPECT_FALSE(view.enabled["mn_actions_message"]);
    EXPECT_FALSE(view.enabled["mn_actions_userinfo"]);
    app.nap.kind = kind_server;
    app.nap.browsing = true;
    open("mn_actions");
    EXPECT_TRUE(view.enabled["mn_actions_message"]);
    EXPECT_FALSE(view.enabled["mn_actions_browse"]);
    open("mn_file");
    EXPECT_FALSE(view.enabled["mn_file_connect"]);
    EXPECT_TRUE(view.enabled["mn_file_disconnect"]);
    EXPECT_TRUE(view.enabled["mn_file_changepass"]);
}

TEST_F(Menus, MessagePromptOpensOrReusesTheWindow) {
    view.ask_answers = {{0, "Bob"}, {0, "bob"}, {1, "carol"}, {0, ""}};
    for (int i = 0; i < 4; ++i)
        choose("mn_actions_message");
    EXPECT_EQ(view.window_titles.size(), 1u);
    EXPECT_EQ(view.window_titles[0], "Messages From/To: Bob");
    ASSERT_FALSE(view.asks.empty());
    EXPECT_EQ(view.asks[0].title, "Message User");
    EXPECT_EQ(*view.asks[0].message, "Enter the user name to message:");
}

TEST_F(Menus, ViewExitAndHelpItems) {
    choose("mn_view_library");
    EXPECT_EQ(view.pane, 5);
    choose("mn_help_about");
    EXPECT_EQ(view.shown_windows, std::vector<std::string>{"dl_about"});
    EXPECT_EQ(view.texts["lb_about_url"].rfind("http://", 0), 0u);
    choose("mn_file_exit");
    EXPECT_EQ(view.closed_windows, std::vector<std::string>{"wn_base"});
}

TEST_F(Menus, ChangePasswordChecksTheOldOneAndSendsTheNew) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    app.nap.socket = pair[0];
    app.nap.state = nap_logged_in;
    store_password(app.settings.password, "old");

    view.ask_answers = {{0, "wrong"}};
    choose("mn_file_changepass");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].second, "Password doesn't match !");
    EXPECT_TRUE(view.asks[0].secret); // typed passwords are not shown

    view.ask_answers = {{0, "old"}, {0, "new"}};
    choose("mn_file_changepass");
    EXPECT_EQ(stored_password(app.settings.password), "new");
    EXPECT_TRUE(std::filesystem::exists(home.path / ".ph" / "quavern" / "quavern.cfg"));
    char frame[64];
    ssize_t n = recv(pair[1], frame, sizeof frame, MSG_DONTWAIT);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(std::string(frame, 7), build_frame(701, "new"));

    view.ask_answers = {{0, "new"}, {1, "never"}}; // Cancel on the second prompt
    choose("mn_file_changepass");
    EXPECT_EQ(stored_password(app.settings.password), "new");
    close(pair[0]);
    close(pair[1]);
}
