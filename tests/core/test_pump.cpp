#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "app/pump.h"
#include "core/settings.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

using namespace quavern;
using quavern::test::AppFixture;

TEST(Pump, ARunDuringEventProcessingDoesNothing) {
    AppFixture f;
    f.app.pump.in_pump_events = true;
    pump(f.app);
    EXPECT_EQ(f.app.pump.redraw_mark_ns, 0);
    EXPECT_EQ(f.app.pump.player_mark_ns, 0);
    f.app.pump.in_pump_events = false;
    pump(f.app);
    EXPECT_EQ(f.app.pump.redraw_mark_ns, f.clock.now_ns());
}

namespace {

// Hands events on as the toolkit would: a nested call, and pump runs from timers.
struct NestingView : quavern::test::RecordingView {
    std::function<void()> on_events;
    bool modal = false;
    void process_events() override {
        RecordingView::process_events();
        if (auto f = std::exchange(on_events, nullptr)) f();
    }
    bool modal_open() override { return modal; }
};

} // namespace

TEST(Pump, AnInnerEventRoundKeepsTheOuterGuard) {
    NestingView view;
    ManualClock clock;
    App app(view, clock);
    view.on_events = [&] {
        process_events_guarded(app); // an inner round ends here
        pump(app);                   // a timer after it, still inside the outer round
    };
    process_events_guarded(app);
    EXPECT_EQ(view.events_processed, 2);
    EXPECT_EQ(app.pump.redraw_mark_ns, 0); // the pump did not run
    EXPECT_EQ(app.pump.in_pump_events, 0);
    pump(app);
    EXPECT_EQ(app.pump.redraw_mark_ns, clock.now_ns());
}

// A modal dialog opened from inside the connection step (the preferences over "invalid
// password"): the runs of its loop serve the other steps but leave the connection alone
// until the step that opened it is done; then the ping behind it is answered.
TEST(Pump, AModalLoopOpenedInsideAStepRunsTheOtherStepsOnly) {
    NestingView view;
    ManualClock clock;
    App app(view, clock);
    quavern::test::SocketPeer server;
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    app.nap.socket = server.program_fd();
    server.send_frame(404, "invalid password");
    server.send_frame(751, "bob");
    std::size_t frames_while_open = 99;
    app.hooks.open_preferences = [&](App& a, int) {
        view.modal = true;
        clock.advance(1);
        pump(a); // the dialog's loop: a timer tick
        frames_while_open = server.frames().size();
        EXPECT_EQ(a.pump.redraw_mark_ns, clock.now_ns()); // that run did happen
        view.modal = false;
    };
    pump(app);
    EXPECT_EQ(frames_while_open, 0u);
    EXPECT_EQ(server.frames(), (std::vector<quavern::test::Frame>{{752, "bob"}}));
    EXPECT_EQ(app.pump.busy, 0u);
}

TEST(Pump, ThrottlesRedrawsToHalfASecondAndPollsToATenth) {
    AppFixture f;
    pump(f.app);
    long long start = f.clock.now_ns();
    struct Step {
        double advance;
        long long redraw, poll;
    }; // marks after the run, from start
    for (auto s : {Step{0.05, 0, 0},
                   {0.05, 0, 100'000'000},
                   {0.099, 0, 100'000'000},
                   {0.001, 0, 200'000'000},
                   {0.3, 500'000'000, 500'000'000},
                   {0.499, 500'000'000, 999'000'000},
                   {0.001, 1'000'000'000, 999'000'000}}) {
        f.clock.advance(s.advance);
        pump(f.app);
        EXPECT_EQ(f.app.pump.redraw_mark_ns - start, s.redraw) << f.clock.now_ns() - start;
        EXPECT_EQ(f.app.pump.player_mark_ns - start, s.poll) << f.clock.now_ns() - start;
    }
}

TEST(Pump, AClockSetBackDoesNotStallTheThrottles) {
    AppFixture f;
    pump(f.app);
    f.clock.advance(-3600);
    pump(f.app);
    EXPECT_EQ(f.app.pump.redraw_mark_ns, f.clock.now_ns());
    EXPECT_EQ(f.app.pump.player_mark_ns, f.clock.now_ns());
}

namespace {

struct UpdateCheck : AppFixture {
    UpdateCheck() {
        make_default_settings(app);
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        app.hooks.check_for_update = [this](App&) {
            ++checks;
            return result;
        };
    }
    int checks = 0;
    int result = 1;
};

constexpr double week = 604800;

} // namespace

TEST(UpdateCheckSlot, RunsOnceAWeekAndLaterWaitsAWeekAnew) {
    UpdateCheck f;
    run_update_check_when_due(f.app);
    f.clock.advance(week);
    run_update_check_when_due(f.app);
    EXPECT_EQ(f.checks, 0); // exactly seven days is not more than seven days

    f.clock.advance(1);
    f.view.ask_answers.push_back({1, ""}); // Later
    run_update_check_when_due(f.app);
    EXPECT_EQ(f.checks, 1);
    ASSERT_EQ(f.view.asks.size(), 1u);
    EXPECT_EQ(f.view.asks[0].title, "New Version");
    EXPECT_EQ(f.view.asks[0].message, "There is a new version of Quavern available !");
    EXPECT_EQ(f.view.asks[0].button1, "Home Page");
    EXPECT_EQ(f.view.asks[0].button3, "Never");
    EXPECT_EQ(f.app.settings.update_check, 1u);
    EXPECT_EQ(f.app.settings.last_update_check, std::uint32_t(f.clock.now()));
    EXPECT_TRUE(std::filesystem::exists(f.home.path / ".ph/quavern/quavern.cfg"));

    f.clock.advance(week);
    run_update_check_when_due(f.app);
    EXPECT_EQ(f.checks, 1);
    f.clock.advance(1);
    f.result = -2; // a failed check waits a week as well, and asks nothing
    run_update_check_when_due(f.app);
    run_update_check_when_due(f.app);
    EXPECT_EQ(f.checks, 2);
    EXPECT_EQ(f.view.asks.size(), 1u);
}

TEST(UpdateCheckSlot, NeverTurnsItOff) {
    UpdateCheck f;
    f.clock.advance(week + 1);
    f.view.ask_answers.push_back({2, ""});
    run_update_check_when_due(f.app);
    EXPECT_EQ(f.app.settings.update_check, 0u);
    f.clock.advance(2 * week);
    run_update_check_when_due(f.app);
    EXPECT_EQ(f.checks, 1);
}

// Each condition alone keeps a due check from running; the first row, with none of them,
// shows the check was due. With no check wired nothing can be counted: that it recorded no
// check time (and did not call an empty hook) shows it.
TEST(UpdateCheckSlot, ConditionsThatKeepItFromRunning) {
    struct Case {
        const char* name;
        void (*change)(UpdateCheck&);
        int checks;
    };
    for (auto c :
         {Case{"nothing in the way", [](UpdateCheck&) {}, 1},
          {"proxy", [](UpdateCheck& f) { f.app.settings.proxy_mode = 2; }, 0},
          {"offline", [](UpdateCheck& f) { f.app.nap.state = nap_connected; }, 0},
          {"redirector", [](UpdateCheck& f) { f.app.nap.kind = kind_redirector; }, 0},
          {"turned off", [](UpdateCheck& f) { f.app.settings.update_check = 0; }, 0},
          {"no check wired", [](UpdateCheck& f) { f.app.hooks.check_for_update = {}; }, 0}}) {
        UpdateCheck f;
        f.result = 0; // no new version: nothing to ask
        f.clock.advance(4 * week);
        std::uint32_t before = f.app.settings.last_update_check;
        c.change(f);
        run_update_check_when_due(f.app);
        EXPECT_EQ(f.checks, c.checks) << c.name;
        EXPECT_EQ(f.app.settings.last_update_check != before, c.checks == 1) << c.name;
    }
}
