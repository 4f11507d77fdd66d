// Where the program lands: `cmake --install` into a temporary prefix, and the Debian package
// unpacked into a temporary root. Either way the program started from there finds its decoder
// plug-in and its sounds beside it, logs in and closes cleanly.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "app/program_fixture.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs one step of the test (a tool found on PATH) with its output kept; a failure names the
// step and shows what the tool said.
void run_step(const std::string& step, const std::vector<std::string>& argv) {
    TempDir log;
    std::vector<std::string> args{"/usr/bin/env"};
    args.insert(args.end(), argv.begin(), argv.end());
    ChildProcess tool(args, {}, log.str() + "/out", log.str() + "/err");
    ASSERT_TRUE(tool.started()) << "step \"" << step << "\": could not start " << argv[0];
    const int status = tool.wait(300s);
    ASSERT_EQ(status, 0) << "step \"" << step << "\" failed (exit status " << status
                         << ", -1: still running after 300 s, -2: killed by a signal)\n"
                         << "output:\n"
                         << read_bytes(log.str() + "/out") << "errors:\n"
                         << read_bytes(log.str() + "/err");
}

// prefix ends in '/' and holds bin/, lib/ and share/ as installed.
void expect_files_under(const std::string& prefix) {
    SCOPED_TRACE("step \"the installed files\" under " + prefix);
    for (const char* file : {"bin/quavern", "share/applications/quavern.desktop",
                             "share/icons/hicolor/48x48/apps/quavern.png",
                             "share/icons/hicolor/256x256/apps/quavern.png",
                             "share/man/man1/quavern.1", "share/quavern/sounds/quavern5.wav"})
        EXPECT_TRUE(fs::exists(prefix + file)) << prefix << file;
    bool plugin = false; // its folder follows the system's library folder
    for (auto& e : fs::recursive_directory_iterator(prefix))
        plugin = plugin || e.path().filename() == "mpegaudio_noph.so";
    EXPECT_TRUE(plugin) << prefix;
    // The menu entry starts the installed program by name and shows the installed icon.
    std::string entry = read_bytes(prefix + "share/applications/quavern.desktop");
    EXPECT_NE(entry.find("\nExec=quavern "), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=quavern\n"), std::string::npos);
}

#ifndef QUAVERN_SANITIZED // a sanitized build only checks where the files land

// Starts prefix/bin/quavern for a fresh account against a scripted server, waits for its log-in,
// ends it with SIGTERM and reads what it saved.
void expect_runs_from(const std::string& prefix) {
    SCOPED_TRACE("step \"the installed program runs\" from " + prefix);
    TempDir home;
    ScriptedServer server;
    write_account(home.str(), server.port());
    // A short settings file keeps the program's own defaults for everything after it.
    fs::resize_file(home.str() + "/.ph/quavern/quavern.cfg", offsetof(Settings, sounds));
    ChildProcess child({prefix + "bin/quavern"},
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
        << read_bytes(home.str() + "/out") << read_bytes(home.str() + "/err");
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
    EXPECT_EQ(field_text(s.sounds[0]), prefix + "share/quavern/sounds/quavern1.wav");
}

// The value of one field of a Debian control file ("" when it is not there).
std::string control_field(const std::string& control, const std::string& name) {
    const std::string text = "\n" + control, key = "\n" + name + ": ";
    std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}
#endif

} // namespace

TEST(Install, TheInstalledProgramFindsItsPluginAndSoundsUnderThePrefix) {
    TempDir prefix;
    ASSERT_NO_FATAL_FAILURE(run_step(
        "cmake --install", {"cmake", "--install", QUAVERN_BINARY_DIR, "--prefix", prefix.str()}));
    expect_files_under(prefix.str() + "/");
#ifndef QUAVERN_SANITIZED
    // The sanitized program's own run, with its leak check at exit, is the process test's job;
    // here the sanitized copy only has to land in the right places.
    expect_runs_from(prefix.str() + "/");
#endif
}

#ifndef QUAVERN_SANITIZED
// The package is built from a plain build only.
TEST(Install, TheDebianPackageHoldsAStrippedProgramThatRunsAndNamesItsLibraries) {
    TempDir out, unpacked;
    ASSERT_NO_FATAL_FAILURE(
        run_step("cpack", {"cpack", "-G", "DEB", "--config",
                           QUAVERN_BINARY_DIR "/CPackConfig.cmake", "-B", out.str()}));
    std::string deb;
    for (auto& e : fs::directory_iterator(out.path))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << "step \"cpack\" made no .deb in " << out.str();

    const std::string control_dir = unpacked.str() + "/control";
    ASSERT_NO_FATAL_FAILURE(
        run_step("dpkg-deb --control", {"dpkg-deb", "--control", deb, control_dir}));
    std::string control = read_bytes(control_dir + "/control");
    EXPECT_EQ(control_field(control, "Package"), "quavern");
    std::string depends = control_field(control, "Depends");
    for (const char* library : {"libqt6widgets6", "libmpg123-0", "libasound2 "})
        EXPECT_NE((depends + " ").find(library), std::string::npos) << library << " in " << depends;
    EXPECT_NE(control_field(control, "Recommends").find("mpg123"), std::string::npos);

    const std::string root = unpacked.str() + "/root";
    ASSERT_NO_FATAL_FAILURE(run_step("dpkg-deb --extract", {"dpkg-deb", "--extract", deb, root}));
    const std::string usr = root + "/usr/";
    expect_files_under(usr);
    EXPECT_LT(fs::file_size(usr + "bin/quavern"), fs::file_size(QUAVERN_BINARY_DIR "/quavern"))
        << "the packaged program is stripped";
    expect_runs_from(usr);
}
#endif
