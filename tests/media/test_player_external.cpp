// External mode keeps one player program at a time: a new track, Stop and the program's
// close end the one started last.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/startup.h"
#include "core/spawn.h"
#include "media/player.h"
#include "player_fixture.h"
#include "support/fixture.h"

namespace quavern::test {
namespace {

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// Running and not a zombie waiting to be reaped.
bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// The stand-in player records its pid and keeps playing for half a minute.
struct ExternalPlayerStop : AppFixture, ::testing::Test {
    ExternalPlayerStop() {
        std::string script = home.str() + "/player";
        std::ofstream(script) << "#!/bin/sh\necho $$ >> '" << pid_file() << "'\nexec sleep 30\n";
        chmod(script.c_str(), 0755);
        set_field(app.settings.player_path, script);
        register_player_handlers(app);
        add_entry(app, "/music/a.mp3", 60000);
        add_entry(app, "/music/b.mp3", 60000);
    }
    ~ExternalPlayerStop() override { stop_external_player(app); }
    std::string pid_file() const { return home.str() + "/pids"; }
    // The pids recorded so far, once there are n.
    std::vector<int> pids(std::size_t n) {
        std::vector<int> out;
        eventually([&] {
            out.clear();
            std::ifstream in(pid_file());
            for (int pid; in >> pid;)
                out.push_back(pid);
            return out.size() >= n;
        });
        return out;
    }
    void click(const char* widget) {
        UiEvent e;
        e.widget = widget;
        handle_event(app, e);
    }
};

TEST_F(ExternalPlayerStop, ANewTrackStopAndCloseEachEndThePlayerStartedLast) {
    play_track(app, 1);
    auto started = pids(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(app.player.external_pid, started[0]);
    EXPECT_TRUE(alive(started[0]));

    click("bt_player_next");
    started = pids(2);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(eventually([&] { return !alive(started[0]); }));
    EXPECT_TRUE(alive(started[1])); // one song at a time
    EXPECT_EQ(app.player.external_pid, started[1]);

    click("bt_player_stop");
    EXPECT_TRUE(eventually([&] { return !alive(started[1]); }));
    EXPECT_EQ(app.player.external_pid, 0);

    play_track(app, 2);
    started = pids(3);
    ASSERT_EQ(started.size(), 3u);
    main_window_closed(app);
    EXPECT_TRUE(eventually([&] { return !alive(started[2]); }));
}

} // namespace
} // namespace quavern::test
