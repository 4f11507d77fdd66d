/*
 * Tests program start-up: command-line scanning, init_application with HOME set or unset, and
 * main_window_setup run with 1 before the window shows and with 2 after it. Also tested is
 * main_window_closed, which writes the settings file. Start-up tests first write a settings record
 * straight to the fixture's config file. init_quietly then runs init_application with HOME pointed
 * at the fixture home and stdout captured, and checks what was loaded, migrated and printed.
 * StartupFile sets /bin/true as the player and writes generated MPEG files, so start-up songs and
 * lists can be played from real paths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "app/launcher.h"
#include "app/startup.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/text.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"

using namespace quavern;
using quavern::test::AppFixture;

namespace {

// Sets or unsets HOME for one test and puts the old value back.
struct HomeVariable {
    // The old value is saved before HOME changes; a null value unsets the variable instead of
    // setting it.
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) saved = old;
        if (value)
            ::setenv("HOME", value, 1);
        else
            ::unsetenv("HOME");
    }
    // Puts back the saved value, or unsets HOME if it had none, so one test's HOME never reaches
    // the next.
    ~HomeVariable() {
        if (saved)
            ::setenv("HOME", saved->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Empty when HOME was unset before the test.
    std::optional<std::string> saved;
};

std::string cfg_path(const AppFixture& f) {
    return f.home.str() + "/.ph/quavern/quavern.cfg";
}

// Writes the whole record in binary, just as a save would lay it out.
void store(const AppFixture& f, const Settings& s) {
    std::ofstream(cfg_path(f), std::ios::binary).write(reinterpret_cast<const char*>(&s), sizeof s);
}

// Defaults built from the fixture's home with time 0, ready to be changed and stored.
Settings stored_defaults(const AppFixture& f) {
    Settings s;
    make_default_settings(s, f.home.str(), 0);
    return s;
}

// HOME is set only for the length of this call, and the stdout capture lets a test assert on
// messages such as the charset failure.
int init_quietly(AppFixture& f, std::string& printed, std::vector<std::string> args = {}) {
    HomeVariable home(f.home.str().c_str());
    testing::internal::CaptureStdout();
    int status = init_application(f.app, args);
    printed = testing::internal::GetCapturedStdout();
    return status;
}

} // namespace

// Extensions match in any case, and only mp3, mp2, mpa, m3u and qpl count. Of several media files
// the last one wins. Switches count only when spelled exactly -D, -R or -F.
TEST(ScanArguments, PicksSwitchesAndTheLastMediaFile) {
    // 996 characters plus .mp3 make 1000, which is refused; 995 plus .mp3 make 999, which is
    // accepted.
    std::string long_song = std::string(996, 'a') + ".mp3"; // 1000 characters
    std::string longest_song = std::string(995, 'a') + ".mp3";
    struct Case {
        std::vector<std::string> args;
        std::string file;
        int debug;
        bool repeat, shuffle, refused;
    };
    for (const auto& c : std::vector<Case>{
             {{"song.mp3"}, "song.mp3", 0, false, false, false},
             {{"SONG.MP3"}, "SONG.MP3", 0, false, false, false},
             {{"/m/x.mpa", "/m/y.mp2", "/m/list.M3U"}, "/m/list.M3U", 0, false, false, false},
             {{"list.qpl"}, "list.qpl", 0, false, false, false},
             {{"x.mp4", "x.mp", "x.wav", "mp3"}, "", 0, false, false, false},
             {{"-D", "-R", "-F"}, "", 1, true, true, false},
             {{"-Dx", "-r", "-FF", "--D"}, "", 0, false, false, false},
             {{"-x", "10", "-s", ":1"}, "", 0, false, false, false},
             {{"ok.mp3", long_song}, "ok.mp3", 0, false, false, true},
             {{longest_song}, longest_song, 0, false, false, false},
         }) {
        // In the refused case the earlier ok.mp3 stays as the start-up file and refused_long_name
        // is set.
        Arguments a = scan_arguments(c.args);
        EXPECT_EQ(a.startup_file, c.file) << c.args[0];
        EXPECT_EQ(a.debug_trace, c.debug) << c.args[0];
        EXPECT_EQ(a.repeat, c.repeat) << c.args[0];
        EXPECT_EQ(a.shuffle, c.shuffle) << c.args[0];
        EXPECT_EQ(a.refused_long_name, c.refused) << c.args[0];
    }
}

// Without HOME, start-up prints one line and returns 255; the -D switch doesn't change that.
TEST(InitApplication, WithoutHomeItStops) {
    AppFixture f;
    HomeVariable home(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(init_application(f.app, {"-D"}), 255);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to find your home directory !\n");
}

// One stored record exercises several steps. Upgrade level 0 is migrated, the empty incoming path
// is refilled, and the unknown charset is reported and replaced by the default name with a working
// translation. The user name passes through unchanged.
TEST(InitApplication, LoadsMigratesRefillsAndFallsBackToTheDefaultCharset) {
    AppFixture f;
    Settings s = stored_defaults(f);
    s.upgrade_level = 0;
    s.external_player = 1;
    s.autoload_playlist = 0;
    set_field(s.incoming_path, "");
    set_field(s.charset, "Klingon");
    set_field(s.user_name, "ann");
    store(f, s);
    std::string printed;
    // -R sets repeat and song.mp3 becomes the start-up file.
    ASSERT_EQ(init_quietly(f, printed, {"-R", "song.mp3"}), 0);
    EXPECT_NE(printed.find("Unable to set Klingon translation charset !\n"), std::string::npos);
    EXPECT_STREQ(f.app.settings.charset, "Western European (ISO 8859-1)");
    EXPECT_TRUE(f.app.translation.active());
    EXPECT_EQ(f.app.settings.external_player, 0u);
    EXPECT_EQ(f.app.settings.autoload_playlist, 1u);
    EXPECT_EQ(f.app.settings.upgrade_level, 1u);
    EXPECT_EQ(field_text(f.app.settings.incoming_path), f.home.str() + "/.ph/quavern/in/");
    EXPECT_STREQ(f.app.settings.user_name, "ann");
    EXPECT_TRUE(f.app.repeat);
    EXPECT_EQ(f.app.startup_file, "song.mp3");
    EXPECT_TRUE(f.app.hooks.play_sound);
}

// With the external player chosen, start-up prints nothing and loads no player plugin; autostart
// makes the launcher file exist.
TEST(InitApplication, ExternalPlayerLoadsNoPluginAndAutostartAddsTheEntry) {
    AppFixture f;
    Settings s = stored_defaults(f);
    s.external_player = 1;
    s.autostart = 1;
    store(f, s);
    f.app.program_path = "/opt/quavern/quavern";
    std::string printed;
    ASSERT_EQ(init_quietly(f, printed), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(f.app.player.plugin, nullptr);
    EXPECT_TRUE(std::filesystem::exists(launcher_file(f.app)));
}

// The window area is applied only when saving is on and a width was saved; a negative x is kept as
// it is.
TEST(MainWindowSetup, BeforeShowFillsTheFieldsAndTheSavedArea) {
    AppFixture f;
    make_default_settings(f.app);
    f.app.settings.save_window_area = 1;
    f.app.settings.window_pos[0] = -5;
    f.app.settings.window_pos[1] = 40;
    f.app.settings.window_size[0] = 700;
    f.app.settings.window_size[1] = 500;
    f.app.shuffle = true;
    main_window_setup(f.app, 1);
    EXPECT_TRUE(f.app.window.apply);
    EXPECT_EQ(f.app.window.x, -5);
    EXPECT_EQ(f.app.window.h, 500);
    EXPECT_EQ(f.view.texts["tx_server_host"], "redir.opennap.net");
    EXPECT_EQ(f.view.values["ni_server_port"], 8875);
    // The search-maximum field gets a maximum of 1000, while other fields get the default texts
    // and values.
    EXPECT_EQ(f.view.maximums["ni_search_max"], 1000);
    EXPECT_EQ(f.view.texts["tx_library_path"], f.home.str() + "/.ph/quavern/");
    // The shuffle flag set on the app shows up as the shuffle option; repeat stays off.
    EXPECT_EQ(f.view.values["of_player_shuffle"], 1);
    EXPECT_EQ(f.view.values["of_player_repeat"], 0);

    AppFixture unsaved;
    make_default_settings(unsaved.app);
    // A width of 0 means no area was ever saved, so nothing is applied.
    unsaved.app.settings.save_window_area = 1; // but nothing saved yet: width 0
    main_window_setup(unsaved.app, 1);
    EXPECT_FALSE(unsaved.app.window.apply);
}

// After showing, exactly two lines are added, first in the status colour and then in the banner
// colour. Each line is longer than 20 characters and ends with an empty line.
TEST(MainWindowSetup, AfterShowPrintsTwoBannersWithEmptyLines) {
    AppFixture f;
    make_default_settings(f.app);
    main_window_setup(f.app, 2);
    auto& lines = f.view.area_lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rgb, colour_of_kind(kind_status));
    EXPECT_EQ(lines[1].rgb, colour_of_kind(kind_banner));
    for (const auto& line : lines) {
        EXPECT_GT(line.text.size(), 20u);
        EXPECT_EQ(line.text.substr(line.text.size() - 2), "\n\n");
    }
    EXPECT_EQ(f.view.pane, 0); // no startup file: nothing to play
}

TEST(MainWindowClosed, WritesTheSettingsWithTheWindowArea) {
    AppFixture f;
    make_default_settings(f.app);
    f.app.settings.save_window_area = 1;
    f.app.window = {12, -3, 800, 600, false};
    set_field(f.app.settings.email, "ann@example.org");
    main_window_closed(f.app);

    // gcount checks that a full record was written and not just its start.
    std::ifstream in(cfg_path(f), std::ios::binary);
    Settings back{};
    in.read(reinterpret_cast<char*>(&back), sizeof back);
    ASSERT_EQ(in.gcount(), std::streamsize(sizeof back));
    // The file holds version 1, the email set before closing and the window area, with the file
    // mode 0600.
    EXPECT_EQ(back.version, 1u);
    EXPECT_STREQ(back.email, "ann@example.org");
    EXPECT_EQ(back.window_pos[0], 12);
    EXPECT_EQ(back.window_pos[1], -3);
    EXPECT_EQ(back.window_size[0], 800);
    EXPECT_EQ(back.window_size[1], 600);
    struct stat st {};
    ASSERT_EQ(::stat(cfg_path(f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // With saving turned off, the window's 1x1 area is not copied and the earlier 800 width
    // remains.
    f.app.settings.save_window_area = 0;
    f.app.window = {1, 1, 1, 1, false};
    main_window_closed(f.app);
    EXPECT_EQ(f.app.settings.window_size[0], 800);

    // A place the window wrote into the settings itself is kept.
    f.app.settings.save_window_area = 1;
    f.app.settings.window_size[0] = 640;
    // An all-zero window area doesn't overwrite the 640 width the settings already hold.
    f.app.window = {};
    main_window_closed(f.app);
    EXPECT_EQ(f.app.settings.window_size[0], 640);
}

namespace {

// A set-up after the window shows, with a play list built from real song files and an
// external player that does nothing.
struct StartupFile : AppFixture {
    // /bin/true as the player exits at once, so a start-up song can be played without a real
    // player.
    StartupFile() {
        make_default_settings(app);
        set_field(app.settings.player_path, "/bin/true");
    }
    // Writes 20 generated MPEG frames under the fixture home and returns the full path.
    std::string song(const std::string& name) {
        std::string path = home.str() + "/" + name;
        test::write_bytes(path, test::mpeg_frames({}, 20));
        return path;
    }
};

} // namespace

// A single song and a two-line list both end with the player pane 6 shown and the list's current
// position at 1.
TEST(MainWindowSetup, AStartupSongOrListIsPlayedFromThePlayerPane) {
    StartupFile f;
    f.app.startup_file = f.song("one.mp3");
    main_window_setup(f.app, 2);
    ASSERT_EQ(f.app.playlist.entries.size(), 1u);
    EXPECT_EQ(f.view.pane, 6);
    EXPECT_EQ(f.app.playlist.current, 1);

    StartupFile g;
    std::string list = g.home.str() + "/mix.m3u";
    // Each line of the list is an absolute path to a song that exists.
    test::write_bytes(list, g.song("a.mp3") + "\n" + g.song("b.mp2") + "\n");
    g.app.startup_file = list;
    main_window_setup(g.app, 2);
    EXPECT_EQ(g.app.playlist.entries.size(), 2u);
    EXPECT_EQ(g.view.pane, 6);
    EXPECT_EQ(g.app.playlist.current, 1);
}

// A file manager starts the program from another folder: the list's relative lines belong to
// the list's own folder, its absolute lines stay as they are.
TEST(MainWindowSetup, AStartupListJoinsItsRelativeLinesToItsOwnFolder) {
    // sub/a.mp3 is resolved against music/, the list's own folder, which gives the same path
    // f.song produced.
    StartupFile f;
    std::filesystem::create_directories(f.home.str() + "/music/sub");
    std::string relative = f.song("music/sub/a.mp3");
    std::string absolute = f.song("b.mp3");
    std::string list = f.home.str() + "/music/list.m3u";
    test::write_bytes(list, "sub/a.mp3\n" + absolute + "\n");
    f.app.startup_file = list;
    main_window_setup(f.app, 2);
    ASSERT_EQ(f.app.playlist.entries.size(), 2u);
    EXPECT_EQ(f.app.playlist.entries[0]->path, relative);
    EXPECT_EQ(f.app.playlist.entries[1]->path, absolute);
}

// scan_arguments accepts SONG.MP3, yet after the window shows the upper-case name isn't added and
// the pane stays 0.
TEST(MainWindowSetup, ACapitalisedSongNameIsNotAddedOnceTheWindowShows) {
    StartupFile f;
    f.app.startup_file = f.song("SONG.MP3");
    main_window_setup(f.app, 2);
    EXPECT_TRUE(f.app.playlist.entries.empty());
    EXPECT_EQ(f.view.pane, 0);
}

// default.m3u in the user folder is loaded in the before-show step only when there is no start-up
// file, even one that doesn't exist.
TEST(MainWindowSetup, TheDefaultPlayListLoadsOnlyWithoutAStartupFile) {
    for (bool with_startup_file : {false, true}) {
        StartupFile f;
        test::write_bytes(user_file(f.app, "default.m3u"), f.song("d.mp3") + "\n");
        if (with_startup_file) f.app.startup_file = f.home.str() + "/other.mp3";
        main_window_setup(f.app, 1);
        EXPECT_EQ(f.app.playlist.entries.size(), with_startup_file ? 0u : 1u);
    }
}

// Without a password the client stays idle. With one, a connection is requested to the stored host
// on the default port 8875.
TEST(MainWindowSetup, AutoconnectNeedsBothUserNameAndPassword) {
    for (bool with_password : {false, true}) {
        StartupFile f;
        f.app.settings.autoconnect = 1;
        f.app.settings.server_type = 2;
        set_field(f.app.settings.server_host, "127.0.0.1");
        set_field(f.app.settings.user_name, "ann");
        if (with_password) store_password(f.app.settings.password, "pw");
        main_window_setup(f.app, 2);
        EXPECT_EQ(f.app.nap.state, with_password ? nap_connect_requested : nap_idle);
        if (with_password) {
            EXPECT_EQ(f.app.nap.host, "127.0.0.1");
            EXPECT_EQ(f.app.nap.port, 8875);
            EXPECT_EQ(f.app.nap.kind, kind_server);
        }
    }
}
