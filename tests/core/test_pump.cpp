#include <gtest/gtest.h>

#include <filesystem>

#include "app/pump.h"
#include "core/settings.h"
#include "support/fixture.h"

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

TEST(UpdateCheckSlot, ConditionsThatKeepItFromRunning) {
    struct Case {
        const char* name;
        void (*change)(UpdateCheck&);
    };
    for (auto c : {Case{"proxy", [](UpdateCheck& f) { f.app.settings.proxy_mode = 2; }},
                   {"offline", [](UpdateCheck& f) { f.app.nap.state = nap_connected; }},
                   {"redirector", [](UpdateCheck& f) { f.app.nap.kind = kind_redirector; }},
                   {"turned off", [](UpdateCheck& f) { f.app.settings.update_check = 0; }},
                   {"no check wired", [](UpdateCheck& f) { f.app.hooks.check_for_update = {}; }}}) {
        UpdateCheck f;
        f.clock.advance(4 * week);
        std::uint32_t before = f.app.settings.last_update_check;
        c.change(f);
        run_update_check_when_due(f.app);
        EXPECT_EQ(f.checks, 0) << c.name;
        EXPECT_EQ(f.app.settings.last_update_check, before) << c.name;
    }
}
