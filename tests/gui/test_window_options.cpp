#include <gtest/gtest.h>

#include "core/settings.h"
#include "gui_app.h"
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
             Case{{"-x10", "-y", "20", "-w300", "-h", "200"}, 10, 20, 300, 200, 'n', ""},
             Case{{"-Sm", "-s", ":1", "song.mp3", "-D"}, -1, -1, 0, 0, 'm', ":1"},
             Case{{"-Sq", "-xabc", "-y"}, -1, -1, 0, 0, 'n', ""},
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

// One run of the program's window life: set-up places the window, closing saves its place.
struct ProgramRun {
    struct Started {
        Started() { gui_app(); }
    } started; // before any widget
    explicit ProgramRun(const TempDir& home) {
        app.home_dir = home.str();
        view.attach(app);
        load_settings(app);
        main_window_setup(app, 1);
        ui::apply_window_settings(window, app.settings);
        window.show();
    }
    void close() {
        ui::store_window_area(window, app.window);
        main_window_closed(app);
    }
    ui::MainWindow window;
    ui::QtView view{window};
    ManualClock clock;
    App app{view, clock};
};

} // namespace

TEST(WindowPlace, AMovedAndResizedWindowComesBackWhereItWasClosed) {
    TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    {
        AppFixture first; // an earlier run saved a place
        first.app.home_dir = home.str();
        make_default_settings(first.app);
        first.app.settings.save_window_area = 1;
        first.app.settings.window_pos[0] = 30;
        first.app.settings.window_pos[1] = 40;
        first.app.settings.window_size[0] = 700;
        first.app.settings.window_size[1] = 500;
        first.app.settings.keep_in_front = 1;
        ASSERT_EQ(make_user_dirs(home.str()), 0);
        ASSERT_EQ(save_settings(first.app), 0);
    }
    {
        ProgramRun run(home);
        EXPECT_EQ(run.window.pos(), QPoint(30, 40));
        EXPECT_EQ(run.window.size(), QSize(700, 500));
        EXPECT_TRUE(run.window.windowFlags() & Qt::WindowStaysOnTopHint);
        run.window.move(210, 160);
        run.window.resize(760, 540);
        run.close();
    }
    {
        ProgramRun run(home);
        EXPECT_EQ(run.window.pos(), QPoint(210, 160));
        EXPECT_EQ(run.window.size(), QSize(760, 540));
        // Not kept: this run's place is not saved.
        run.app.settings.save_window_area = 0;
        run.window.move(5, 5);
        run.close();
    }
    AppFixture after;
    after.app.home_dir = home.str();
    load_settings(after.app);
    EXPECT_EQ(after.app.settings.window_pos[0], 210);
    EXPECT_EQ(after.app.settings.window_size[1], 540);
}
