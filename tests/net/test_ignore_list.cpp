// The ignore list: its file, the commands, what reaches the wire, and what is filtered.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/startup.h"
#include "core/message_windows.h"
#include "core/settings.h"
#include "net/commands.h"
#include "net/dispatch.h"
#include "net/ignore_list.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::Frame;
using test::SocketPeer;

// Creates the user folders so the ignore file can be written. Until go_online is called the
// program has no server socket, so commands only change the list and the file.
struct Ignore : ::testing::Test, AppFixture {
    SocketPeer server;
    Ignore() {
        set_field(app.settings.user_name, "me");
        make_user_dirs(app.home_dir);
    }
    void go_online() {
        // Points the program at the peer's end, so whatever it sends shows up in server.frames().
        app.nap.socket = server.program_fd();
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
    std::string path() const { return app.home_dir + "/.ph/quavern/ignore.txt"; }
};

TEST(IgnoreFile, ACutFileLoadsTheWholeLinesBeforeTheCut) {
    const std::string whole = "alice\n  Bob extra words\nALICE\n\nbad\"nick\ncarol\n";
    const std::vector<std::string> all = {"alice", "Bob", "carol"};
    // Feeds every prefix of the text, from empty to whole, to check that a line counts only once
    // its newline has arrived.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        std::vector<std::string> got = parse_ignore_text(whole.substr(0, cut));
        std::vector<std::string> expected;
        // "alice\n" is 6 bytes long.
        if (cut >= 6) expected.push_back("alice");
        // The second line ends at byte 24. It is trimmed, and only its first word is kept.
        if (cut >= 24) expected.push_back("Bob");
        // ALICE is a repeat with letter case ignored, the blank line is skipped, and bad"nick is
        // refused, so carol comes next. She needs the final newline at byte 46.
        if (cut >= whole.size()) expected.push_back("carol");
        EXPECT_EQ(got, expected) << cut;
    }
    EXPECT_EQ(parse_ignore_text(format_ignore_text(all)), all);
    // A 100-byte name is refused, not cut.
    EXPECT_EQ(parse_ignore_text(std::string(100, 'x') + "\n"), std::vector<std::string>{});
}

TEST_F(Ignore, CommandsChangeTheListTheFileAndTheServer) {
    go_online();
    run_command(app, "/ignore alice");
    run_command(app, "/ignore ALICE"); // already there, letter case aside
    run_command(app, "/ignore bob");
    // The removal sends the stored spelling "alice", not the typed "Alice".
    run_command(app, "/unignore Alice");
    run_command(app, "/unignore nobody");
    run_command(app, "/ignore");
    // The repeat, the unknown name and the bare command send nothing.
    EXPECT_EQ(server.frames(), (std::vector<Frame>{{322, "alice"}, {322, "bob"}, {323, "alice"}}));
    EXPECT_EQ(app.ignore.nicks, std::vector<std::string>{"bob"});
    EXPECT_EQ(test::read_bytes(path()), "bob\n");
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* line :
         {"* Ignoring alice", "* alice is already ignored", "* No longer ignoring alice",
          "* nobody is not ignored", "* Not enough parameters !"})
        EXPECT_TRUE(view.has_line(line)) << line;

    // Sends 326 with an empty payload, empties the list and deletes the file.
    run_command(app, "/clearignore");
    EXPECT_EQ(server.frames().back(), (Frame{326, ""}));
    EXPECT_TRUE(app.ignore.nicks.empty());
    EXPECT_NE(::access(path().c_str(), F_OK), 0);
}

TEST_F(Ignore, TheListSurvivesARestartAndIsToldToTheServerAtEveryLogin) {
    run_command(app, "/ignore alice"); // offline: kept, nothing sent
    run_command(app, "/ignore carol");
    EXPECT_TRUE(server.frames().empty());
    // Empties the list in memory so the next step proves load reads it back from the file.
    app.ignore.nicks.clear();
    load_ignore_list(app);
    EXPECT_EQ(app.ignore.nicks, (std::vector<std::string>{"alice", "carol"}));
    go_online();
    // A type 3 message is the login reply, which sends a 322 for every listed name.
    dispatch_message(app, 0, 3, "me@example"); // logged in
    std::vector<Frame> sent = server.frames();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Frame{322, "alice"}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), Frame{322, "carol"}), sent.end());
    run_command(app, "/ignorelist");
    EXPECT_TRUE(view.has_line("* Ignored users (2):"));
}

TEST_F(Ignore, AnIgnoredUsersPrivateMessagesAreNotShown) {
    go_online();
    run_command(app, "/ignore Alice");
    // ALICE matches Alice with letter case ignored, so no window opens for her.
    dispatch_message(app, 0, 205, "ALICE buy my stuff");
    dispatch_message(app, 0, 205, "bob hello");
    ASSERT_TRUE(app.console.windows.size() >= 1);
    int shown = 0;
    // The window table can hold empty slots. Only bob's is filled.
    for (auto& w : app.console.windows)
        if (w) {
            EXPECT_EQ(w->user, "bob");
            ++shown;
        }
    EXPECT_EQ(shown, 1);
}

// Every pop-up menu that names a user offers "Ignore User" or "Stop Ignoring" for that user,
// whichever would change something, and the item changes the list as /ignore does.
TEST_F(Ignore, MenusNamingAUserIgnoreAndStopIgnoringIt) {
    register_handlers(app);
    go_online();
    auto result = std::make_unique<SearchResult>();
    result->user = "alice";
    app.search.results.push_back(std::move(result));
    app.search.selected = 0;
    auto entry = std::make_unique<HotlistEntry>();
    entry->name = "alice";
    app.hotlist.entries.push_back(std::move(entry));
    app.hotlist.selected = 0;
    app.hotlist.browsed_user = "alice";
    // One finished transfer row per direction, both with alice, so the download and upload menus
    // each have her.
    for (int direction : {0, 1}) {
        auto t = std::make_unique<TransferRecord>();
        t->direction = TransferDirection(direction);
        t->id = std::uint64_t(direction) + 1;
        t->user = "alice";
        t->state = TransferState::done;
        app.transfers.slots.push_back(std::move(t));
    }
    app.transfers.selected = 1;
    app.transfers.selected_upload = 2;
    app.console.menu_window = open_message_window(app, "alice", nullptr);
    auto channel = std::make_unique<Channel>();
    channel->members.push_back({"alice"});
    app.chat.channels[0] = std::move(channel);
    app.chat.menu_channel = 0;
    app.chat.menu_nick = "alice";

    for (std::string menu : {"mn_search", "mn_hotlist", "mn_browse", "mn_transfer", "mn_upload",
                             "mn_msg", "mn_channel"}) {
        auto open = [&] {
            // Clearing first stops a value left by the previous menu from passing the check.
            view.enabled.clear();
            handle_event(app, test::ui_event(menu, UiEvent::Menu));
        };
        open();
        EXPECT_TRUE(view.enabled[menu + "_ignore"]) << menu;
        EXPECT_FALSE(view.enabled[menu + "_unignore"]) << menu;
        handle_event(app, test::ui_event(menu + "_ignore", UiEvent::Menu));
        EXPECT_TRUE(is_ignored(app, "alice")) << menu;
        open();
        EXPECT_FALSE(view.enabled[menu + "_ignore"]) << menu;
        EXPECT_TRUE(view.enabled[menu + "_unignore"]) << menu;
        handle_event(app, test::ui_event(menu + "_unignore", UiEvent::Menu));
        EXPECT_FALSE(is_ignored(app, "alice")) << menu;
    }
    // Each of the seven menus sent one 322 and then one 323 for alice.
    std::vector<Frame> told;
    for (int i = 0; i < 7; ++i) {
        told.push_back({322, "alice"});
        told.push_back({323, "alice"});
    }
    EXPECT_EQ(server.frames(), told);

    // Nobody picked: neither item.
    app.search.selected = -1;
    view.enabled.clear();
    handle_event(app, test::ui_event("mn_search", UiEvent::Menu));
    EXPECT_FALSE(view.enabled["mn_search_ignore"]);
    EXPECT_FALSE(view.enabled["mn_search_unignore"]);
}

} // namespace
} // namespace quavern
