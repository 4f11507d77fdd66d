/*
 * Checks set_launcher_entry, which keeps an autostart desktop entry for the program in step with a
 * wanted flag. Each test reads the file back to see which Exec lines count as the program's own,
 * when the file is created, appended to or removed, its 0600 mode, and how a program path with
 * blanks is quoted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "app/launcher.h"
#include "support/fixture.h"

using namespace quavern;
using quavern::test::AppFixture;

namespace {

// Each instance gets its own temporary home from AppFixture, with the autostart folder already
// made, so every case starts with no entry file.
struct Launcher : AppFixture {
    Launcher() {
        app.program_path = "/opt/quavern/bin/quavern";
        std::filesystem::create_directories(home.path / ".config" / "autostart");
    }
    std::string path() const { return launcher_file(app); }
    // Binary streams write and read the text byte for byte, with no line-end translation.
    void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists() const { return std::filesystem::exists(path()); }
};

// The exact line the tests expect for the fixture's program path, newline included.
const std::string exec = "Exec=/opt/quavern/bin/quavern\n";

} // namespace

TEST(LauncherEntry, CreatesACompleteEntryOnlyWhenWanted) {
    Launcher f;
    set_launcher_entry(f.app, false);
    EXPECT_FALSE(f.exists());
    set_launcher_entry(f.app, true);
    std::string text = f.read();
    // rfind from position 0 can only match at the start, so this checks that the file begins with
    // the header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Quavern\n"), std::string::npos);
    EXPECT_NE(text.find(exec), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only our own lines in it: removing the Exec line removes the file.
    set_launcher_entry(f.app, false);
    EXPECT_FALSE(f.exists());
}

TEST(LauncherEntry, MakesTheAutostartFolderWhenMissing) {
    Launcher f;
    std::filesystem::remove_all(f.home.path / ".config");
    set_launcher_entry(f.app, true);
    EXPECT_TRUE(f.exists());
}

// Each row writes a starting file, applies the flag and compares the whole result. The rows show
// that an Exec line starting with the program's counts as its own, a missing final newline is
// supplied before appending, and the user's other lines survive a removal.
TEST(LauncherEntry, AddKeepRemoveRules) {
    const std::string mine = "[Desktop Entry]\nX-GNOME-Autostart-Delay=5\n";
    struct Case {
        const char* name;
        std::string before;
        bool wanted;
        std::optional<std::string> after; // none: file removed
    };
    for (const auto& c : std::vector<Case>{
             {"present and wanted: untouched", mine + exec, true, mine + exec},
             {"absent and unwanted: untouched", mine, false, mine},
             {"absent and wanted: appended", mine, true, mine + exec},
             {"appended on a line of its own", "Hidden=false", true, "Hidden=false\n" + exec},
             {"removed, the user's lines stay", exec + mine, false, mine},
             {"a longer Exec line counts as ours", "Exec=/opt/quavern/bin/quavern -R\n", false,
              std::nullopt},
             {"another program's Exec is not ours", "Exec=/usr/bin/other\n", true,
              "Exec=/usr/bin/other\n" + exec},
         }) {
        // A fresh fixture for each row, so no file carries over from the row before.
        Launcher f;
        f.write(c.before);
        set_launcher_entry(f.app, c.wanted);
        if (c.after)
            EXPECT_EQ(f.read(), *c.after) << c.name;
        else
            EXPECT_FALSE(f.exists()) << c.name;
    }
}

TEST(LauncherEntry, QuotesAPathWithBlanksAndNeedsAHome) {
    Launcher f;
    f.app.program_path = "/opt/my apps/quavern";
    EXPECT_EQ(launcher_exec_line(f.app), "Exec=\"/opt/my apps/quavern\"");
    set_launcher_entry(f.app, true);
    EXPECT_NE(f.read().find("Exec=\"/opt/my apps/quavern\"\n"), std::string::npos);

    Launcher homeless;
    homeless.app.home_dir.clear();
    // With no home directory, no entry file is created.
    set_launcher_entry(homeless.app, true);
    EXPECT_FALSE(homeless.exists());
}
