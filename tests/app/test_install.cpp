// `cmake --install` into a temporary prefix, then the installed program started from there
// finds its decoder plug-in and its sounds under that prefix.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "app/program_fixture.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(Install, TheInstalledProgramFindsItsPluginAndSoundsUnderThePrefix) {
    TempDir prefix, home;
    ASSERT_EQ(run_program({"cmake", "--install", QUAVERN_BINARY_DIR, "--prefix", prefix.str()}), 0);
    const std::string p = prefix.str() + "/";
    for (const char* file : {"bin/quavern", "share/applications/quavern.desktop",
                             "share/icons/hicolor/48x48/apps/quavern.png",
                             "share/icons/hicolor/256x256/apps/quavern.png",
                             "share/man/man1/quavern.1", "share/quavern/sounds/quavern5.wav"})
        EXPECT_TRUE(fs::exists(p + file)) << file;
    bool plugin = false;
    for (auto& e : fs::recursive_directory_iterator(prefix.path))
        plugin = plugin || e.path().filename() == "mpegaudio_noph.so";
    EXPECT_TRUE(plugin);
    // The menu entry starts the installed program by name and shows the installed icon.
    std::string entry = read_bytes(p + "share/applications/quavern.desktop");
    EXPECT_NE(entry.find("\nExec=quavern "), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=quavern\n"), std::string::npos);
#ifdef QUAVERN_SANITIZED
    // The sanitized program's own run, with its leak check at exit, is the process test's job;
    // here the sanitized copy only has to land in the right places.
    return;
#endif

    ScriptedServer server;
    write_account(home.str(), server.port());
    // A short settings file keeps the program's own defaults for everything after it.
    fs::resize_file(home.str() + "/.ph/quavern/quavern.cfg", offsetof(Settings, sounds));
    ChildProcess child({p + "bin/quavern"},
                       {{"HOME", home.str()}, {"QT_QPA_PLATFORM", "offscreen"}},
                       home.str() + "/out", home.str() + "/err");
    auto logged_in = [&] { return server.has_frame(2); };
    ASSERT_TRUE(run_until(
        logged_in,
        [&] {
            server.poll();
            std::this_thread::sleep_for(5ms);
        },
        4000))
        << read_bytes(home.str() + "/out");
    child.signal(SIGTERM);
    const int status = child.wait(20s);
    const std::string out = read_bytes(home.str() + "/out");
    ASSERT_EQ(status, 0) << out << read_bytes(home.str() + "/err");
    EXPECT_EQ(out.find("Unable to load plugin"), std::string::npos)
        << read_bytes(home.str() + "/err");

    // A fresh account's default sounds are the installed copies.
    Settings s;
    std::string cfg = read_bytes(home.str() + "/.ph/quavern/quavern.cfg");
    ASSERT_EQ(cfg.size(), sizeof s);
    read_settings_bytes(s, reinterpret_cast<const unsigned char*>(cfg.data()), cfg.size());
    EXPECT_EQ(field_text(s.sounds[0]), p + "share/quavern/sounds/quavern1.wav");
}
