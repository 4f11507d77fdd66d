#include <gtest/gtest.h>

#include "core/settings.h"
#include "gui_app.h"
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

TEST(WindowOptions, SavedAreaComesBackAndIsStoredOnlyWhenKept) {
    GuiFixture f;
    Settings s{};
    s.save_window_area = 1;
    s.window_pos[0] = 30;
    s.window_pos[1] = 40;
    s.window_size[0] = 700;
    s.window_size[1] = 500;
    s.keep_in_front = 1;
    ui::apply_window_settings(f.window, s);
    EXPECT_EQ(f.window.size(), QSize(700, 500));
    EXPECT_TRUE(f.window.windowFlags() & Qt::WindowStaysOnTopHint);
    f.window.resize(680, 480);
    ui::store_window_area(f.window, s);
    EXPECT_EQ(s.window_size[0], 680);
    Settings off{};
    ui::store_window_area(f.window, off);
    EXPECT_EQ(off.window_size[0], 0);
}
