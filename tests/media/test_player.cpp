// The player engine over a recording stand-in for the plug-in: buttons, gauge, status
// reports, display lines and the pump's advance; then external mode and plug-in loading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "media/player.h"
#include "player_fixture.h"
#include "support/fixture.h"

namespace quavern::test {
namespace {

// Three entries, t1 to t3, each 60 s long, are in place before each test. FakePlugin::sent is a
// static log shared by every instance, so tests clear it before any check that counts codes.
struct PlayerTest : AppFixture, ::testing::Test {
    PlayerTest() {
        register_player_handlers(app);
        for (int i = 1; i <= 3; ++i)
            add_entry(app, "/music/t" + std::to_string(i) + ".mp3", 60000);
    }
    // Sends a widget event with the default kind, as a button press or toggle would.
    void click(const std::string& widget, int value = 0) {
        UiEvent e;
        e.widget = widget;
        e.value = value;
        handle_event(app, e);
    }
    // Events on the position gauge, whose Change and Release kinds act differently during a drag.
    void gauge(UiEvent::Kind kind, int value) {
        UiEvent e;
        e.widget = "pr_player";
        e.kind = kind;
        e.value = value;
        handle_event(app, e);
    }
    // Starts track n and lets the stand-in report that it plays.
    void playing(int n, int position_ms = 0) {
        play_track(app, n);
        plugin.report_duration(60000);
        plugin.report(mv_state_playing);
        plugin.report_elapsed(std::uint32_t(position_ms));
        // Drops the open and play codes from starting, so later checks see only what follows.
        FakePlugin::sent.clear();
    }
    FakePlugin plugin{app};
};

TEST_F(PlayerTest, PlayTrackShowsTheEntryAndOpensThenPlaysItsUrl) {
    // Entries are indexed from 0 and tracks numbered from 1, so entries[1] is track 2, and list
    // row 1 is selected.
    app.playlist.entries[1]->artist = "Artist";
    app.playlist.entries[1]->title = "Title";
    play_track(app, 2);
    EXPECT_EQ(view.texts["tx_player_file"], "t2.mp3");
    EXPECT_EQ(view.texts["tx_player_artist"], "Artist");
    EXPECT_EQ(view.texts["tx_player_title"], "Title");
    EXPECT_EQ(view.list_selected["ls_player"], 1);
    EXPECT_EQ(app.playlist.current, 2);
    EXPECT_EQ(app.player.status, player_status::starting);
    ASSERT_EQ(plugin.codes(), (std::vector<int>{mv_open, mv_play}));
    EXPECT_EQ(FakePlugin::sent[0].url, "file:///music/t2.mp3");
    EXPECT_EQ(FakePlugin::sent[0].params.value, 1);

    // A new track while one plays stops it first.
    plugin.report(mv_state_playing);
    FakePlugin::sent.clear();
    play_track(app, 3);
    // A stop is sent before the new open, because the first track was reported as playing.
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_stop, mv_open, mv_play}));

    FakePlugin::sent.clear();
    play_track(app, 4); // no such entry
    play_track(app, 0);
    EXPECT_TRUE(FakePlugin::sent.empty());
}

TEST_F(PlayerTest, PlayFileAloneReplacesTheListWithThatFile) {
    std::string song = home.str() + "/song.mp3";
    // The content is not audio; the player only needs the file to exist before it opens it.
    std::ofstream(song) << "not really audio";
    play_file_alone(app, song);
    ASSERT_EQ(app.playlist.entries.size(), 1u);
    EXPECT_EQ(app.playlist.current, 1);
    EXPECT_EQ(view.lists["ls_player"].size(), 1u);
    ASSERT_EQ(plugin.codes(), (std::vector<int>{mv_open, mv_play}));
    EXPECT_EQ(FakePlugin::sent[0].url, "file://" + song);

    FakePlugin::sent.clear();
    play_file_alone(app, home.str() + "/missing.mp3");
    // A missing file still clears the list, but nothing is sent to the plug-in.
    EXPECT_TRUE(app.playlist.entries.empty());
    EXPECT_TRUE(view.lists["ls_player"].empty());
    EXPECT_TRUE(FakePlugin::sent.empty());
}

TEST_F(PlayerTest, StatusReportsMoveThePlayerState) {
    struct Case {
        int before;
        int reported;
        int after;
        bool ended;
    };
    // song_ended is set only when a track ends on its own: closed while starting, or error or stop
    // while playing. A stop while paused or still starting is not counted, and unknown state 9
    // changes nothing.
    const Case cases[] = {
        {player_status::starting, mv_state_closed, player_status::stopped, true},
        {player_status::playing, mv_state_error, player_status::stopped, true},
        {player_status::playing, mv_state_stopped, player_status::stopped, true},
        {player_status::paused, mv_state_stopped, player_status::stopped, false},
        {player_status::starting, mv_state_stopped, player_status::stopped, false},
        {player_status::playing, mv_state_paused, player_status::paused, false},
        {player_status::paused, mv_state_playing, player_status::playing, false},
        {player_status::playing, mv_state_ready, player_status::playing, false},
        {player_status::starting, mv_state_opening, player_status::starting, false},
        {player_status::playing, 9, player_status::playing, false},
    };
    for (const Case& c : cases) {
        app.player.status = c.before;
        app.player.song_ended = false;
        plugin.report(c.reported);
        EXPECT_EQ(app.player.status, c.after) << c.before << " + " << c.reported;
        EXPECT_EQ(app.player.song_ended, c.ended) << c.before << " + " << c.reported;
    }
}

TEST_F(PlayerTest, PositionIsScaledFromPluginUnitsToTheEntryLength) {
    play_track(app, 1);
    app.player.track_length_ms = 60000;
    // Until a duration is known there is nothing to scale by, so the report is dropped.
    plugin.report_elapsed(500); // no duration yet: ignored
    EXPECT_EQ(app.player.position_ms, 0);
    plugin.report_duration(120000);
    // 60,000 of 120,000 plug-in units is half of the entry's 60,000 ms, so 30,000 ms.
    plugin.report_elapsed(60000);
    EXPECT_EQ(app.player.position_ms, 30000);
    EXPECT_EQ(app.player.refresh, player_refresh::position);
}

TEST_F(PlayerTest, PumpShowsLinesAndPollsOnlyWhilePlaying) {
    playing(3, 10000);
    app.playlist.entries[0]->length_ms = 60500;
    app.playlist.entries[1]->length_ms = 120000;
    app.playlist.entries[2]->length_ms = 30000;
    app.player.track_length_ms = 30000;
    app.player.position_ms = 10000;
    app.player.refresh = player_refresh::restart;
    player_step(app, true);
    EXPECT_EQ(view.texts["lb_player_pnum"], "N:        3 / 3");
    // The T line adds the lengths of the tracks before the current one to the position: 60,500 +
    // 120,000 + 10,000 = 190,500 ms, shown as 0:03:10. The total is 210,500 ms, shown as 0:03:30.
    EXPECT_EQ(view.texts["lb_player_ptime"], "T:  0:03:10 /   0:03:30");
    EXPECT_EQ(view.texts["lb_player_time"], "C:     0:10 /      0:30");
    // The gauge runs from 0 to 100,000: 10,000 / 30,000 of that is 33,333.
    EXPECT_EQ(view.values["pr_player"], 33333);
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_poll}));

    FakePlugin::sent.clear();
    // With false the pump sends no poll; with true it polls only while the status is playing, as
    // the paused case then shows.
    player_step(app, false);
    EXPECT_TRUE(FakePlugin::sent.empty());
    plugin.report(mv_state_paused);
    player_step(app, true);
    EXPECT_TRUE(FakePlugin::sent.empty());
}

TEST_F(PlayerTest, EndOfTrackAdvancesByRepeatAndShuffle) {
    struct Case {
        int current;
        bool repeat, shuffle;
        int count;
        int expected; // track now current; 0 = stopped
    };
    // In order: the next track; stop after the last; wrap to track 1 with repeat; shuffle with two
    // tracks picks the other one; shuffle with one track replays it.
    const Case cases[] = {
        {1, false, false, 3, 2}, {3, false, false, 3, 0}, {3, true, false, 3, 1},
        {2, false, true, 2, 1},  {1, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        app.playlist.entries.resize(std::size_t(c.count));
        app.repeat = c.repeat;
        app.shuffle = c.shuffle;
        playing(c.current, 5000);
        // The first step happens while playing. The stopped report then marks the end, and only
        // the second step moves on.
        player_step(app, false);
        plugin.report(mv_state_stopped); // the track played to its end
        player_step(app, false);
        EXPECT_EQ(app.playlist.current, c.expected) << c.current << " of " << c.count;
        if (c.expected == 0) {
            // Stopping at the end of the list clears every display line and the gauge.
            EXPECT_EQ(view.texts["lb_player_pnum"], "");
            EXPECT_EQ(view.texts["lb_player_ptime"], "");
            EXPECT_EQ(view.texts["lb_player_time"], "");
            EXPECT_EQ(view.values["pr_player"], 0);
            EXPECT_TRUE(FakePlugin::sent.empty());
        }
    }
}

TEST_F(PlayerTest, StopDuringPlaybackDoesNotMoveOn) {
    playing(1, 5000);
    click("bt_player_stop");
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_stop}));
    plugin.report(mv_state_stopped);
    player_step(app, false);
    // A stop the user asked for is not an end of track, so nothing new starts and no track is
    // current.
    EXPECT_EQ(app.playlist.current, 0);
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_stop}));
}

TEST_F(PlayerTest, FailedTrackCountsAsEndedAndMovesOn) {
    play_track(app, 1);
    plugin.report(mv_state_error);
    player_step(app, false);
    // An error report counts as an end, so the pump moves to track 2.
    EXPECT_EQ(app.playlist.current, 2);
}

TEST_F(PlayerTest, PlayAndPauseButtons) {
    app.playlist.entries.clear();
    click("bt_player_play"); // empty list
    EXPECT_TRUE(FakePlugin::sent.empty());

    add_entry(app, "/music/a.mp3", 60000);
    click("bt_player_play");
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_open, mv_play}));
    plugin.report(mv_state_playing);
    FakePlugin::sent.clear();
    click("bt_player_play"); // already playing
    click("bt_player_pause");
    plugin.report(mv_state_paused);
    click("bt_player_play"); // resumes, does not restart
    plugin.report(mv_state_playing);
    click("bt_player_pause");
    plugin.report(mv_state_paused);
    click("bt_player_pause");
    // Play while playing sends nothing, and play while paused resumes without reopening. The final
    // pause, pressed while already paused, resumes too, which is why the list ends in mv_play.
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_pause, mv_play, mv_pause, mv_play}));
}

TEST_F(PlayerTest, PreviousAndNextFollowTheList) {
    struct Case {
        const char* button;
        int current, position_ms;
        bool repeat;
        int expected_track; // 0 = nothing started
        bool restarts;      // seeks to the start instead
    };
    // Previous goes back a track at 5 s in but restarts the track at 15 s in. At track 1, previous
    // does nothing without repeat and plays track 1 with repeat on.
    const Case cases[] = {
        {"bt_player_next", 1, 0, false, 2, false},    {"bt_player_next", 3, 0, false, 0, false},
        {"bt_player_next", 3, 0, true, 1, false},     {"bt_player_prev", 2, 5000, false, 1, false},
        {"bt_player_prev", 1, 5000, false, 0, false}, {"bt_player_prev", 1, 5000, true, 1, false},
        {"bt_player_prev", 2, 15000, false, 0, true},
    };
    for (const Case& c : cases) {
        app.repeat = c.repeat;
        playing(c.current, c.position_ms);
        click(c.button);
        if (c.restarts) {
            ASSERT_EQ(plugin.codes(), (std::vector<int>{mv_seek})) << c.button;
            EXPECT_EQ(FakePlugin::sent[0].params.seek_target, 0u);
        } else if (c.expected_track == 0) {
            EXPECT_TRUE(FakePlugin::sent.empty()) << c.button << " at " << c.current;
        } else {
            EXPECT_EQ(app.playlist.current, c.expected_track) << c.button << " at " << c.current;
            EXPECT_EQ(FakePlugin::sent.back().code, mv_play);
        }
    }
    // Through the plug-in they act only while a track plays.
    playing(1);
    plugin.report(mv_state_paused);
    click("bt_player_next");
    EXPECT_TRUE(FakePlugin::sent.empty());
}

TEST_F(PlayerTest, ShuffleWithTwoTracksAlwaysPlaysTheOther) {
    app.playlist.entries.resize(2);
    app.shuffle = true;
    for (int i = 0; i < 20; ++i) {
        // Alternates the starting track, so both directions are checked across the twenty rounds.
        int before = app.playlist.current == 1 ? 1 : 2;
        playing(before);
        click("bt_player_next");
        EXPECT_EQ(app.playlist.current, 3 - before);
    }
}

TEST_F(PlayerTest, BackAndForwardSkipTenSecondsInsideTheTrack) {
    playing(1, 8000);
    // Under 10 s into the track, back has no room to skip.
    click("bt_player_back"); // 8 s in: nothing
    app.player.position_ms = 55000;
    click("bt_player_forward"); // within the last 10 s: nothing
    EXPECT_TRUE(FakePlugin::sent.empty());

    app.player.position_ms = 25000;
    click("bt_player_back");
    ASSERT_EQ(plugin.codes(), (std::vector<int>{mv_seek}));
    // 25 s minus 10 s gives a seek to 15,000 ms, and the position is updated at once.
    EXPECT_EQ(FakePlugin::sent[0].params.seek_target, 15000u);
    EXPECT_EQ(app.player.position_ms, 15000);
    // Forward from 15 s targets 25,000 ms.
    click("bt_player_forward");
    // Through the gauge's 0..100000 scale, so within a millisecond.
    EXPECT_NEAR(FakePlugin::sent[1].params.seek_target, 25000, 1);
}

TEST_F(PlayerTest, DraggingTheGaugeShowsTheTargetAndReleaseSeeksOnce) {
    playing(1, 1000);
    // The duration is 120,000 plug-in units for a 60,000 ms entry, so seeks have to be converted.
    plugin.report_duration(120000); // plug-in units differ from the entry's milliseconds
    gauge(UiEvent::Change, 50000);
    gauge(UiEvent::Change, 75000);
    EXPECT_TRUE(FakePlugin::sent.empty());
    // While dragging, the C line shows the target: 75,000 of 100,000 of 60 s is 45 s. No seek is
    // sent until release.
    EXPECT_EQ(view.texts["lb_player_time"], "C:     0:45 /      1:00");
    app.player.refresh = player_refresh::position;
    app.player.position_ms = 2000;
    player_step(app, false); // the pump leaves the line alone while dragging
    EXPECT_EQ(view.texts["lb_player_time"], "C:     0:45 /      1:00");

    gauge(UiEvent::Release, 75000);
    ASSERT_EQ(plugin.codes(), (std::vector<int>{mv_seek}));
    // On release, 75% of the plug-in's 120,000 units gives a seek of 90,000. The shown position is
    // 45,000 ms and the drag flag is cleared.
    EXPECT_EQ(FakePlugin::sent[0].params.seek_target, 90000u);
    EXPECT_EQ(app.player.position_ms, 45000);
    EXPECT_FALSE(app.player.seeking);

    plugin.report(mv_state_stopped);
    view.values["pr_player"] = 4000;
    gauge(UiEvent::Release, 4000); // nothing plays: the gauge goes back to 0
    EXPECT_EQ(view.values["pr_player"], 0);
    // The log still holds only the earlier seek, so the release while stopped sent nothing.
    EXPECT_EQ(plugin.codes(), (std::vector<int>{mv_seek}));
}

TEST_F(PlayerTest, VolumeAndMuteReachThePlugin) {
    UiEvent e;
    e.widget = "sl_player";
    e.kind = UiEvent::Change;
    e.value = 35;
    handle_event(app, e);
    click("of_player_mute", 1);
    click("of_player_mute", 0);
    ASSERT_EQ(plugin.codes(), (std::vector<int>{mv_volume, mv_mute, mv_mute}));
    // The slider value goes into the volume word of the settings, and the mute toggle sends its
    // state as 1 or 0.
    EXPECT_EQ(FakePlugin::sent[0].params.settings.words[mv_volume_word], 35);
    EXPECT_EQ(FakePlugin::sent[1].params.value, 1);
    EXPECT_EQ(FakePlugin::sent[2].params.value, 0);
    EXPECT_EQ(player_volume(app), 80);

    click("of_player_repeat", 1);
    click("of_player_shuffle", 1);
    // Repeat and shuffle toggles only set the app flags; nothing goes to the plug-in.
    EXPECT_TRUE(app.repeat);
    EXPECT_TRUE(app.shuffle);
}

// External mode: a script stands in for the player program and records its arguments (a
// script cannot see its own argv[0], so the count and the rest are what it records).
struct ExternalPlayerTest : AppFixture, ::testing::Test {
    std::string script(const std::string& name) {
        std::string path = home.str() + "/" + name;
        // The script writes to args.tmp and then renames it to args, so recorded() never sees a
        // half-written line.
        std::ofstream(path) << "#!/bin/sh\necho \"$# $*\" > '" << home.str() << "/args.tmp'\n"
                            << "mv '" << home.str() << "/args.tmp' '" << home.str() << "/args'\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string recorded() {
        std::string path = home.str() + "/args";
        // Waits up to 2,000 * 10 ms = 20 s for the program to run.
        for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream f(path);
        std::string line;
        std::getline(f, line);
        // Removing the file makes the next recorded() wait for a fresh run.
        std::filesystem::remove(path);
        return line;
    }
};

TEST_F(ExternalPlayerTest, StartsTheProgramWithThePhplayRule) {
    register_player_handlers(app);
    add_entry(app, "/music/a b.mp3", 60000);
    add_entry(app, "/music/c.mp3", 60000);

    set_field(app.settings.player_path, script("myplayer"));
    play_track(app, 1);
    // The path with a space arrives as one argument, as the count of 1 shows.
    EXPECT_EQ(recorded(), "1 /music/a b.mp3");
    EXPECT_EQ(app.playlist.current, 1);
    // With no plug-in there are no status reports, so the status stays stopped while the program
    // plays.
    EXPECT_EQ(app.player.status, player_status::stopped);

    set_field(app.settings.player_path, script("phplay"));
    UiEvent next;
    next.widget = "bt_player_next";
    handle_event(app, next); // always allowed without the plug-in
    // A program named phplay is given -u before the path, so there are two arguments.
    EXPECT_EQ(recorded(), "2 -u /music/c.mp3");
    EXPECT_EQ(app.playlist.current, 2);

    set_field(app.settings.player_path, home.str() + "/missing");
    play_track(app, 1); // not reported, but the track is current
    // A program that cannot be started still makes the track current.
    EXPECT_EQ(app.playlist.current, 1);
}

TEST(PluginLoad, FailuresPrintTheLoaderLinesAndLeaveExternalMode) {
    AppFixture f;
    // Captures stderr so the loader's messages can be matched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_media_plugin_from(f.app, f.home.str() + "/none.so"), -1);
    // libm loads but has no MvInit, which makes a second, different failure line.
    EXPECT_EQ(load_media_plugin_from(f.app, "libm.so.6"), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" LoadDll(): dlopen(\"" + f.home.str() + "/none.so\") failed ("),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("LoadDll(): MvInit not found in \"libm.so.6\" ("), std::string::npos) << err;
    EXPECT_EQ(f.app.player.plugin, nullptr);
}

TEST(PluginLoad, TheBuiltPluginLoadsWithFullVolume) {
    AppFixture f;
    // plugin_path() names the plug-in built with the project; loading it returns 0.
    ASSERT_EQ(load_media_plugin_from(f.app, plugin_path()), 0);
    EXPECT_NE(f.app.player.plugin, nullptr);
    EXPECT_EQ(player_volume(f.app), 100);
    // Loading sets full volume and moves the slider to match.
    EXPECT_EQ(f.view.values["sl_player"], 100);
    unload_media_plugin(f.app);
    // Unloading clears the plug-in pointer.
    EXPECT_EQ(f.app.player.plugin, nullptr);
}

} // namespace
} // namespace quavern::test
