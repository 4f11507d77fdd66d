/*
 * Checks two window-related paths: command-line parsing of place, size, state and display options,
 * and keeping the window's place across program runs. The parser cases use -1 for an unset x or y,
 * 0 for an unset width or height, and 'n' as the default state. The second test starts and closes
 * the program twice over one temporary HOME, then reads the saved settings back through a separate
 * fixture.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "core/settings.h"
#include "gui_app.h"
#include "program.h"
#include "support/fixture.h"
#include "window_options.h"

using namespace quavern;
using namespace quavern::test;

TEST(WindowOptions, JoinedAndSeparateValuesAreRead) {
    struct Case {
        std::vector<std::string> args;
        int x, y, w, h;
        char state;
        const char* display;
    };
    for (const Case& c : {
             // Joined values ("-x10") and separate ones ("-y", "20") are both read.
             Case{{"-x10", "-y", "20", "-w300", "-h", "200"}, 10, 20, 300, 200, 'n', ""},
             Case{{"-Sm", "-s", ":1", "song.mp3", "-D"}, -1, -1, 0, 0, 'm', ":1"},
             Case{{"-Sq", "-xabc", "-y"}, -1, -1, 0, 0, 'n', ""},
             // A value that is no number leaves the option unset; the song is not an option.
             Case{{"-x10", "-y", "20", "-w300", "-h", "x", "-Sm", "-s:1", "a.mp3"},
                  10,
                  20,
                  300,
                  0,
                  'm',
                  ":1"},
         }) {
        ui::WindowOptions o = ui::parse_window_options(c.args);
        EXPECT_EQ(o.x, c.x);
        EXPECT_EQ(o.y, c.y);
        EXPECT_EQ(o.width, c.w);
        EXPECT_EQ(o.height, c.h);
        EXPECT_EQ(o.state, c.state);
        EXPECT_EQ(o.display, c.display);
    }
}

namespace {

// Loads the settings file under home into a fresh app, so it sees only what the runs wrote to
// disk.
Settings saved_settings(const TempDir& home) {
    AppFixture reader;
    reader.app.home_dir = home.str();
    load_settings(reader.app);
    return reader.app.settings;
}

} // namespace

// The program as main() runs it, started and closed twice over one HOME.
TEST(WindowPlace, AMovedAndResizedWindowComesBackWhereItWasClosed) {
    gui_app();
    TempDir home;
    // The program locates its settings through HOME, so HOME must point at the temporary folder
    // before it starts.
    setenv("HOME", home.str().c_str(), 1);
    Settings s;
    make_default_settings(s, home.str(), std::time(nullptr));
    ASSERT_EQ(make_user_dirs(home.str()), 0);
    s.external_player = 1; // no plug-in needed here
    s.update_check = 0;
    // With this on, closing the program stores the window's current place and size.
    s.save_window_area = 1;
    s.window_pos[0] = 30;
    s.window_pos[1] = 40;
    s.window_size[0] = 700;
    s.window_size[1] = 500;
    // Shown as the stay-on-top window flag on start.
    s.keep_in_front = 1;
    ASSERT_EQ(save_settings(s, home.str()), 0);
    {
        ui::Program run({});
        ASSERT_EQ(run.start(), 0);
        EXPECT_EQ(run.window().pos(), QPoint(30, 40));
        EXPECT_EQ(run.window().size(), QSize(700, 500));
        EXPECT_TRUE(run.window().windowFlags() & Qt::WindowStaysOnTopHint);
        run.window().move(210, 160);
        run.window().resize(760, 540);
        // Closing stores the moved place, which the second run must come back to.
        run.close();
    }
    {
        ui::Program run({});
        ASSERT_EQ(run.start(), 0);
        EXPECT_EQ(run.window().pos(), QPoint(210, 160));
        EXPECT_EQ(run.window().size(), QSize(760, 540));
        // Not kept: this run's place is not saved.
        run.app().settings.save_window_area = 0;
        run.window().move(5, 5);
        run.close();
    }
    // The second run closed with saving turned off, so the file still holds the first run's
    // 210,160 and 760x540, not 5,5.
    Settings after = saved_settings(home);
    EXPECT_EQ(after.window_pos[0], 210);
    EXPECT_EQ(after.window_size[1], 540);
}
