/*
 * Checks the main-window menus set up by register_main_menus: which items each menu enables when
 * opened, and what chosen items do. The enabled items depend on connection state, server kind, a
 * running browse, a stored account and a right-clicked message window. Events go through
 * handle_event, and prompts are answered from the recording view's queue. Effects show as recorded
 * hook calls, view records, or frames read from the server end of a socket pair.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

#include "app/main_menus.h"
#include "core/console_state.h"
#include "core/settings.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "transfer/shared_index.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Recorders replace the hot-list and browse hooks. The browse hook also marks a browse as running,
// so a later browse choice finds one under way.
struct Menus : ::testing::Test, AppFixture {
    Menus() {
        register_main_menus(app);
        app.hooks.add_to_hotlist = [this](App&, const std::string& user) { added.push_back(user); };
        app.hooks.browse_program_mode = [this](App& a) {
            // Records the name taken from the view's tx_hotlist_user text, showing which user the
            // menu handed on.
            browsed.push_back(a.view->text("tx_hotlist_user"));
            a.nap.browsing = true;
        };
    }
    void choose(const char* item) { handle_event(app, {item, UiEvent::Menu}); }
    void open(const char* menu) { handle_event(app, {menu, UiEvent::MenuOpen}); }
    // A message window of `user` whose text was right-clicked.
    void right_clicked_window(const std::string& user) {
        // The tests use console slot 4 as the message window, and menu_window tells the menu
        // handlers which window was right-clicked.
        app.console.windows[4] = std::make_unique<MessageWindow>();
        app.console.windows[4]->user = user;
        app.console.menu_window = 4;
    }
    // Logged in over a socket pair; returns the frames the server side received.
    std::string sent() {
        char frame[256];
        // MSG_DONTWAIT makes the read return at once, so when nothing was sent the result is an
        // empty string instead of a blocked test.
        ssize_t n = recv(server_side, frame, sizeof frame, MSG_DONTWAIT);
        return n > 0 ? std::string(frame, std::size_t(n)) : std::string();
    }
    void log_in() {
        int pair[2];
        // The program holds one end as its connection socket while the test reads the other, so
        // sent frames can be compared byte for byte.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        app.nap.socket = pair[0];
        server_side = pair[1];
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
    ~Menus() override {
        // Both ends exist only after log_in, which is marked by server_side no longer being -1.
        if (server_side >= 0) close(server_side), close(app.nap.socket);
    }
    std::vector<std::string> added, browsed;
    int server_side = -1;
};

} // namespace

TEST_F(Menus, FileAndActionsItemsFollowTheConnection) {
    open("mn_file");
    // With no stored password, Connect stays off; storing a user name and password turns it on.
    EXPECT_FALSE(view.enabled["mn_file_connect"]); // no password yet
    EXPECT_FALSE(view.enabled["mn_file_disconnect"]);
    EXPECT_FALSE(view.enabled["mn_file_changepass"]);
    set_field(app.settings.user_name, "me");
    store_password(app.settings.password, "secret");
    open("mn_file");
    EXPECT_TRUE(view.enabled["mn_file_connect"]);

    app.nap.state = nap_logged_in;
    // When logged in to a redirector rather than a server, the items that talk to users stay off.
    app.nap.kind = kind_redirector;
    open("mn_actions");
    EXPECT_FALSE(view.enabled["mn_actions_message"]);
    EXPECT_FALSE(view.enabled["mn_actions_userinfo"]);
    app.nap.kind = kind_server;
    // While a browse runs, Browse is disabled but messaging is not.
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
    // Four rounds: "Bob" opens a window, "bob" reuses it, button 1 cancels, and an empty name does
    // nothing, so only one window gets a title.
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
    // Choosing Library switches the view to pane 5.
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

    // A wrong old password is refused with a box.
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
    // The whole frame for the new password, 7 bytes, arrives in one read. The new password is also
    // stored and the settings file written under the home.
    ASSERT_EQ(n, 7);
    EXPECT_EQ(std::string(frame, 7), build_frame(701, "new"));

    view.ask_answers = {{0, "new"}, {1, "never"}}; // Cancel on the second prompt
    choose("mn_file_changepass");
    EXPECT_EQ(stored_password(app.settings.password), "new");
    close(pair[0]);
    close(pair[1]);
}

// For each row the state is set up from scratch and all five menus are opened. The items in ruled
// that end up enabled must match the row's list, in that order.
TEST_F(Menus, ItemStatesFollowConnectionSelectionAndSettings) {
    struct Case {
        const char* what;
        int state, kind;
        bool browsing, account, window;
        std::vector<std::string> enabled; // of the items the rule sets
    };
    const Case cases[] = {
        {"idle, no account", nap_idle, kind_server, false, false, false, {}},
        {"idle with account",
         nap_idle,
         kind_server,
         false,
         true,
         true,
         {"mn_file_connect", "mn_msg_hotlist"}},
        {"connecting", nap_connecting, kind_server, false, true, false, {"mn_file_disconnect"}},
        {"on a redirector",
         nap_logged_in,
         kind_redirector,
         false,
         true,
         true,
         {"mn_file_disconnect", "mn_file_changepass", "mn_msg_hotlist"}},
        {"logged in",
         nap_logged_in,
         kind_server,
         false,
         true,
         true,
         {"mn_file_disconnect", "mn_file_changepass", "mn_actions_message", "mn_actions_browse",
          "mn_actions_userinfo", "mn_msg_hotlist", "mn_msg_browse", "mn_msg_userinfo"}},
        {"browsing, window closed",
         nap_logged_in,
         kind_server,
         true,
         true,
         false,
         {"mn_file_disconnect", "mn_file_changepass", "mn_actions_message", "mn_actions_userinfo",
          "mn_msg_browse", "mn_msg_userinfo"}},
    };
    const char* ruled[] = {"mn_file_connect",    "mn_file_disconnect", "mn_file_changepass",
                           "mn_actions_message", "mn_actions_browse",  "mn_actions_userinfo",
                           "mn_msg_hotlist",     "mn_msg_browse",      "mn_msg_userinfo"};
    for (const Case& c : cases) {
        app.nap.state = c.state;
        app.nap.kind = c.kind;
        app.nap.browsing = c.browsing;
        set_field(app.settings.user_name, c.account ? "me" : "");
        set_field(app.settings.password, c.account ? "x" : "");
        // Clearing the window slot and menu_window in every round keeps a right-clicked window
        // from one row out of the next.
        app.console.windows[4].reset();
        app.console.menu_window = -1;
        if (c.window) right_clicked_window("bob");
        // With the map cleared, an item counts as set only if opening the menus in this row set
        // it.
        view.enabled.clear();
        for (const char* menu : {"mn_file", "mn_actions", "mn_msg", "mn_view", "mn_help"})
            open(menu);
        std::vector<std::string> on;
        for (const char* item : ruled) {
            EXPECT_TRUE(view.enabled.count(item)) << c.what << ": " << item << " not set";
            if (view.enabled[item]) on.push_back(item);
        }
        EXPECT_EQ(on, c.enabled) << c.what;
        EXPECT_FALSE(view.enabled.count("mn_actions_hotlist")); // always usable
    }
}

TEST_F(Menus, AddToHotListPromptsThenAdds) {
    app.settings.auto_switch = 1;
    // Button 1 cancels, the empty name is skipped, and only "dave" reaches the add hook.
    // auto_switch 1 then moves the view to pane 3.
    view.ask_answers = {{1, "carol"}, {0, ""}, {0, "dave"}};
    for (int i = 0; i < 3; ++i)
        choose("mn_actions_hotlist");
    EXPECT_EQ(added, std::vector<std::string>{"dave"});
    EXPECT_EQ(view.pane, 3);
    EXPECT_EQ(view.asks[0].title, "Add to Hot List");
    EXPECT_EQ(*view.asks[0].message, "Enter the user name to add:");
    EXPECT_EQ(*view.asks[0].button1, "Add");
}

TEST_F(Menus, BrowseFilesPromptsThenBrowsesAtSpeedZero) {
    app.nap.browsing = true;
    choose("mn_actions_browse");
    EXPECT_TRUE(view.asks.empty()); // no prompt while a browse runs

    app.nap.browsing = false;
    view.ask_answers = {{0, "erin"}}; // answered after the connection went
    choose("mn_actions_browse");
    EXPECT_TRUE(browsed.empty());

    log_in();
    app.hotlist.browsed_link_speed = 7;
    // Once logged in, the chosen name is browsed and the stored link speed is reset to 0.
    view.ask_answers = {{0, "frank"}};
    choose("mn_actions_browse");
    EXPECT_EQ(view.asks.back().title, "Browse Files");
    EXPECT_EQ(*view.asks.back().message, "Enter the user name to browse:");
    EXPECT_EQ(browsed, std::vector<std::string>{"frank"});
    EXPECT_EQ(app.hotlist.browsed_link_speed, 0);
    EXPECT_EQ(view.pane, 3); // whatever auto_switch says
}

TEST_F(Menus, MessageWindowMenuActsOnThatWindowsUser) {
    log_in();
    right_clicked_window("gina");
    app.hotlist.browsed_link_speed = 6;
    // Each item acts on gina, the user of the right-clicked window. Hot-list add calls the hook,
    // user info sends frame 603 with her name, and browse goes through the browse hook, which
    // leaves a browse running.
    choose("mn_msg_hotlist");
    choose("mn_msg_userinfo");
    choose("mn_msg_browse");
    choose("mn_msg_browse"); // a browse is running now: nothing
    EXPECT_EQ(added, std::vector<std::string>{"gina"});
    EXPECT_EQ(sent(), build_frame(603, "gina"));
    EXPECT_EQ(browsed, std::vector<std::string>{"gina"});
    EXPECT_EQ(app.hotlist.browsed_link_speed, 6); // left as it was

    app.console.windows[4].reset(); // the window closed after the click
    choose("mn_msg_hotlist");
    choose("mn_msg_userinfo");
    // With the window gone, neither item adds a user nor sends a frame.
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(sent(), "");
}

TEST_F(Menus, NewVersionReportsTheCheck) {
    int result = 0;
    // The check hook returns the scripted result. A negative result is an error shown through
    // update_error_text, 0 means there is no newer version, and 1 leads to a prompt.
    app.hooks.check_for_update = [&](App&) { return result; };
    app.hooks.update_error_text = [](int code) { return "error " + std::to_string(code); };
    app.settings.update_check = 1;
    for (int r : {-3, 0}) {
        result = r;
        choose("mn_help_newversion");
    }
    app.servers.update_running = true; // chosen again while the first check waits
    choose("mn_help_newversion");
    app.servers.update_running = false;
    ASSERT_EQ(view.boxes.size(), 3u);
    EXPECT_EQ(view.boxes[0].second, "error -3");
    EXPECT_EQ(view.boxes[1].second, "There is no newer version of Quavern");
    EXPECT_EQ(view.boxes[2].second, "An update check is already running");
    EXPECT_TRUE(view.asks.empty());

    result = 1;
    // The prompt is answered with button 2, and the check setting ends at 0.
    view.ask_answers = {{2, ""}};
    choose("mn_help_newversion");
    ASSERT_EQ(view.asks.size(), 1u);
    EXPECT_EQ(view.asks[0].title, "New Version");
    EXPECT_EQ(app.settings.update_check, 0u); // "Never"
}

TEST_F(Menus, PreferencesOpensTheDialog) {
    choose("mn_file_preferences");
    EXPECT_EQ(view.shown_windows, std::vector<std::string>{"dl_prefs"});
}

TEST_F(Menus, RescanSharedFilesIndexesTheFolderAgainWhileSharingIsOn) {
    std::string folder = (home.path / ".ph" / "quavern" / "out").string();
    // The outgoing path is stored with a trailing slash, and the folder gets one file to index.
    set_field(app.settings.outgoing_path, folder + "/");
    write_bytes(folder + "/song.txt", "la");
    open("mn_actions");
    EXPECT_FALSE(view.enabled["mn_actions_rescan"]); // sharing off: nothing to rescan
    app.settings.share_enabled = 1;
    open("mn_actions");
    EXPECT_TRUE(view.enabled["mn_actions_rescan"]);
    choose("mn_actions_rescan");
    // Indexing runs in steps, so share_step is called until it ends. The cap of 100 makes a stuck
    // index fail the test instead of hanging it.
    for (int i = 0; i < 100 && app.share.indexing(); ++i)
        share_step(app);
    // The file is found under the shared name the index gives it, not under its local path.
    EXPECT_NE(find_shared(app.share, "C:\\Shared\\song.txt"), nullptr);
}
