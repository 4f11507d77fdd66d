/*
 * Tests the settings record's default byte layout, level-zero migration, loading from files of any
 * length, value cleaning, path refilling, saving and password scrambling. The helpers read raw
 * words and C strings at byte offsets, so the layout tests check where each default sits in memory
 * rather than which field holds it. File tests write bytes straight to the fixture's config path
 * and then call load_settings or save_settings. read_settings_bytes and refill_empty_paths are
 * also called directly on in-memory records, which isolates one rule per test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "core/settings.h"
#include "core/text.h"
#include "support/fixture.h"

using namespace quavern;
using quavern::test::AppFixture;
using quavern::test::TempDir;

namespace {

// Copies the four bytes with memcpy, so an offset need not be aligned and no aliasing rule is
// broken; the value comes back in host byte order.
std::uint32_t word_at(const Settings& s, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&s) + offset, 4);
    return v;
}
// Builds the string up to the first NUL at or after offset, so it needs a zero byte before the
// record ends; DefaultsSitAtTheirOffsets checks that the last byte is zero.
std::string text_at(const Settings& s, std::size_t offset) {
    return reinterpret_cast<const char*>(&s) + offset;
}

std::string cfg_path(const AppFixture& f) {
    return f.home.str() + "/.ph/quavern/quavern.cfg";
}

// Truncates any existing file and writes exactly size bytes. The unnamed stream closes at the end
// of the statement, so the file is complete before the next call reads it.
void write_bytes(const std::string& path, const void* data, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), std::streamsize(size));
}

// Masks st_mode down to its permission bits, so 0700 or 0600 compares directly; a failed stat
// gives -1, which matches no expected mode.
int mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// Filling the record with 0x5A first means any byte make_default_settings leaves untouched shows
// up as 0x5A instead of a zero that passes by chance.
TEST(SettingsLayout, DefaultsSitAtTheirOffsets) {
    Settings s;
    std::memset(&s, 0x5A, sizeof s);
    // The time argument 123456 is expected back unchanged as the word at offset 12.
    make_default_settings(s, "/home/ann", 123456);
    struct Word {
        std::size_t offset;
        std::uint32_t value;
    };
    for (auto w :
         {Word{0, 1}, {4, 1},  {8, 1},     {12, 123456}, {16, 0},    {20, 0},  {24, 1},  {28, 0},
          {44, 0},    {52, 1}, {56, 8875}, {60, 0},      {64, 1080}, {68, 0},  {72, 1},  {76, 4},
          {84, 0},    {88, 0}, {92, 1},    {96, 1},      {100, 1},   {104, 0}, {172, 0}, {176, 0}})
        EXPECT_EQ(word_at(s, w.offset), w.value) << "offset " << w.offset;
    struct Text {
        std::size_t offset;
        std::string value;
    };
    // QUAVERN_SOURCE_DIR is joined to the literal at compile time, so the default sounds point
    // into the source tree the test was built from.
    std::string sounds = QUAVERN_SOURCE_DIR "/share/sounds/quavern";
    // The three path defaults are the home argument followed by /.ph/quavern/ and a subfolder,
    // each ending in a slash; the sound paths differ only in their number before .wav.
    for (const auto& t : {Text{280, "redir.opennap.net"},
                          {480, ""},
                          {580, ""},
                          {680, ""},
                          {1280, "Western European (ISO 8859-1)"},
                          {1380, sounds + "1.wav"},
                          {2880, sounds + "4.wav"},
                          {3380, sounds + "5.wav"},
                          {3880, "/home/ann/.ph/quavern/in/"},
                          {4904, "/home/ann/.ph/quavern/out/"},
                          {5928, "/home/ann/.ph/quavern/"},
                          {6952, "/usr/bin/mpg123"}})
        EXPECT_EQ(text_at(s, t.offset), t.value) << "offset " << t.offset;
    // Sharing, behind its mark in what the record had spare.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s) + 108, 4), "SHR1");
    // The five words after the four-byte mark are the same sharing defaults that
    // SharingBytesWithoutTheirMarkReadAsTheDefaults expects: share_enabled 1, data_port 6699,
    // upload_slots 4, uploads_per_user 1 and upload_rate_kb 0.
    for (auto w : {Word{112, 1}, {116, 6699}, {120, 4}, {124, 1}, {128, 0}})
        EXPECT_EQ(word_at(s, w.offset), w.value) << "offset " << w.offset;
    // Everything else is cleared, the reserved areas and the ends of the arrays included.
    for (std::size_t i = 132; i < 280; ++i)
        ASSERT_EQ(reinterpret_cast<unsigned char*>(&s)[i], 0) << i;
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&s)[sizeof s - 1], 0);
}

// Reads the first four bytes of each default sound. A missing file reads nothing, so the zeroed
// buffer fails the RIFF comparison and names the path.
TEST(SettingsLayout, TheShippedSoundsExist) {
    Settings s;
    make_default_settings(s, "/h", 0);
    for (const auto& sound : s.sounds) {
        std::ifstream in(sound, std::ios::binary);
        char riff[4] = {};
        in.read(riff, 4);
        EXPECT_EQ(std::string(riff, 4), "RIFF") << sound;
    }
}

TEST(SettingsMigration, LevelZeroForcesThePlayerAndAutoLoadChoices) {
    Settings s;
    make_default_settings(s, "/h", 0);
    s.external_player = 1;
    s.autoload_transfers = s.autoload_playlist = s.auto_switch = 0;
    s.upgrade_level = 0;
    // The copy lets the same starting state run through level 1, which must leave it alone, and
    // through level 0, which must change it.
    Settings kept = s;
    migrate_settings(kept, 1);
    EXPECT_EQ(kept.external_player, 1u);
    EXPECT_EQ(kept.autoload_playlist, 0u);
    migrate_settings(s, 0);
    EXPECT_EQ(s.external_player, 0u);
    // The three auto flags are checked together by their sum, which was 0 before migration.
    EXPECT_EQ(s.autoload_transfers + s.autoload_playlist + s.auto_switch, 3u);
    // Migration raises the level to 1, so the forced choices are applied only once.
    EXPECT_EQ(s.upgrade_level, 1u);
}

// The home comes from a fresh TempDir instead of the fixture's own, so none of the directories
// exist before load_settings runs.
TEST(SettingsFile, NoFileGivesDefaultsAndMakesTheDirectories) {
    TempDir home;
    AppFixture f;
    f.app.home_dir = home.str();
    load_settings(f.app);
    Settings expected;
    make_default_settings(expected, home.str(), f.clock.now());
    // The expected defaults use the fixture clock's now. memcmp covers every byte, padding and
    // reserved areas included.
    EXPECT_EQ(std::memcmp(&expected, &f.app.settings, sizeof expected), 0);
    for (const char* dir : {"/.ph", "/.ph/quavern", "/.ph/quavern/in", "/.ph/quavern/out"})
        EXPECT_EQ(mode_of(home.str() + dir), 0700) << dir;
}

// The junk is 7976 bytes, the same length as a saved record, so only the version word 2 differs
// from a loadable file.
TEST(SettingsFile, ForeignVersionKeepsDefaultsAndTheNextSaveWritesOne) {
    AppFixture f;
    std::string junk(7976, 'x');
    std::uint32_t two = 2;
    std::memcpy(junk.data(), &two, 4);
    write_bytes(cfg_path(f), junk.data(), junk.size());
    load_settings(f.app);
    // The version word 2 stays in memory while the other fields keep their defaults.
    EXPECT_EQ(f.app.settings.version, 2u);
    EXPECT_STREQ(f.app.settings.server_host, "redir.opennap.net");
    EXPECT_EQ(f.app.settings.server_port, 8875u);

    ASSERT_EQ(save_settings(f.app), 0);
    std::string written = test::read_bytes(cfg_path(f));
    ASSERT_EQ(written.size(), 7976u);
    // Four bytes of 1 in little-endian order: the save writes version 1 whatever version was
    // loaded.
    EXPECT_EQ(written.substr(0, 4), std::string("\1\0\0\0", 4));
    EXPECT_EQ(mode_of(cfg_path(f)), 0600);
}

// Only the first 100 bytes are written, so the sound flag, port and player choice are read from
// the file, while server_host at offset 280 and the paths keep the loader's defaults.
TEST(SettingsFile, ShortFileReplacesOnlyTheBytesItHolds) {
    AppFixture f;
    Settings stored;
    make_default_settings(stored, "/elsewhere", 0);
    stored.sounds_enabled = 0;
    stored.server_port = 4444;
    stored.external_player = 1;
    set_field(stored.server_host, "not.read.example");
    write_bytes(cfg_path(f), &stored, 100);
    load_settings(f.app);
    EXPECT_EQ(f.app.settings.sounds_enabled, 0u);
    EXPECT_EQ(f.app.settings.server_port, 4444u);
    EXPECT_EQ(f.app.settings.external_player, 1u);
    EXPECT_STREQ(f.app.settings.server_host, "redir.opennap.net");
    // The incoming path comes from the fixture's home and not from /elsewhere, because that path
    // lies past the 100 bytes.
    EXPECT_EQ(field_text(f.app.settings.incoming_path), f.home.str() + "/.ph/quavern/in/");
}

// The reserved areas are filled with 0xAB and 0xCD, so a byte-for-byte match after load and save
// shows they pass through unchanged.
TEST(SettingsFile, FullRecordRoundTripsByteForByteWithItsReservedAreas) {
    AppFixture f;
    Settings stored;
    make_default_settings(stored, "/elsewhere", 42);
    std::memset(stored.reserved1, 0xAB, sizeof stored.reserved1);
    std::memset(stored.reserved2, 0xCD, sizeof stored.reserved2);
    stored.window_pos[0] = -20;
    stored.window_size[0] = 640;
    set_field(stored.user_name, "ann");
    store_password(stored.password, "secret");
    write_bytes(cfg_path(f), &stored, sizeof stored);
    load_settings(f.app);
    ASSERT_EQ(save_settings(f.app), 0);
    std::string written = test::read_bytes(cfg_path(f));
    ASSERT_EQ(written.size(), sizeof stored);
    EXPECT_EQ(std::memcmp(written.data(), &stored, sizeof stored), 0);
    // The password loaded from the file still unscrambles to the text stored before writing.
    EXPECT_EQ(stored_password(f.app.settings.password), "secret");
}

TEST(SettingsFile, StoredValuesAreMadeSafe) {
    Settings base;
    make_default_settings(base, "/h", 0);
    // A string without its NUL is cut at its last byte.
    Settings s = base;
    // Neither field has a NUL. The loader keeps size minus one bytes, 199 and 1023, so each field
    // must hold 200 and 1024 bytes.
    std::memset(s.server_host, 'a', sizeof s.server_host);
    std::memset(s.player_path, 'p', sizeof s.player_path);
    read_settings_bytes(base, reinterpret_cast<unsigned char*>(&s), sizeof s);
    EXPECT_EQ(field_text(base.server_host), std::string(199, 'a'));
    EXPECT_EQ(field_text(base.player_path), std::string(1023, 'p'));

    // Choices later used as indexes or ports fall back to their defaults.
    struct Case {
        // A pointer to member lets one table drive a check on many different fields.
        std::uint32_t Settings::*field;
        std::uint32_t stored, loaded;
    };
    // Values in range are kept and others fall back: search_sort keeps 6 but 99 becomes 0,
    // link_speed keeps 11 but 12 becomes 0. A server_port of 0 or 70000 becomes 8875. A data_port
    // of 0 stays 0, but 70000 becomes 6699.
    for (auto c :
         {Case{&Settings::search_sort, 99, 0},   {&Settings::search_sort, 6, 6},
          {&Settings::server_list_sort, 7, 4},   {&Settings::browse_sort, 5, 0},
          {&Settings::hotlist_sort, 3, 0},       {&Settings::link_speed, 12, 0},
          {&Settings::link_speed, 11, 11},       {&Settings::server_type, 0, 1},
          {&Settings::server_type, 2, 2},        {&Settings::proxy_mode, 3, 0},
          {&Settings::server_port, 0, 8875},     {&Settings::server_port, 70000, 8875},
          {&Settings::proxy_port, 65535, 65535}, {&Settings::share_enabled, 2, 1},
          {&Settings::share_enabled, 0, 0},      {&Settings::data_port, 0, 0},
          {&Settings::data_port, 70000, 6699},   {&Settings::upload_slots, 0, 4},
          {&Settings::upload_slots, 101, 4},     {&Settings::uploads_per_user, 5, 1},
          {&Settings::uploads_per_user, 4, 4},   {&Settings::upload_rate_kb, 2'000'000, 0}}) {
        // Both records restart from base in every case, so one case's change can't carry into the
        // next.
        Settings in = base, out = base;
        in.*c.field = c.stored;
        read_settings_bytes(out, reinterpret_cast<unsigned char*>(&in), sizeof in);
        EXPECT_EQ(out.*c.field, c.loaded) << c.stored;
    }
}

TEST(SettingsFile, SharingBytesWithoutTheirMarkReadAsTheDefaults) {
    Settings base, in;
    make_default_settings(base, "/h", 0);
    in = base;
    // Clears the four-byte mark and the five words after it, 24 bytes in all.
    std::memset(in.share_magic, 0, 4 + 5 * sizeof(std::uint32_t)); // as an older build wrote them
    // data_port is written after the clear, so a nonzero value sits behind an absent mark. It is
    // still replaced by the default, which shows that the mark alone decides.
    in.data_port = 1234;                                           // even with a value behind
    read_settings_bytes(base, reinterpret_cast<unsigned char*>(&in), sizeof in);
    EXPECT_EQ(base.share_enabled, 1u);
    EXPECT_EQ(base.data_port, 6699u);
    EXPECT_EQ(base.upload_slots, 4u);
    EXPECT_EQ(base.uploads_per_user, 1u);
    EXPECT_EQ(base.upload_rate_kb, 0u);
}

// Two bytes are fewer than the four-byte version word, so nothing is taken and the version stays 1
// even though the first byte is 2.
TEST(SettingsFile, TinyFileIsIgnored) {
    Settings s;
    make_default_settings(s, "/h", 0);
    const unsigned char two_bytes[] = {2, 0};
    read_settings_bytes(s, two_bytes, sizeof two_bytes);
    EXPECT_EQ(s.version, 1u);
}

// Only empty fields are refilled from the home argument; the non-empty /mine/ is kept as set.
TEST(SettingsFile, EmptiedPathsAreRefilled) {
    Settings s;
    make_default_settings(s, "/home/bo", 0);
    set_field(s.incoming_path, "");
    set_field(s.outgoing_path, "/mine/");
    set_field(s.library_path, "");
    set_field(s.player_path, "");
    refill_empty_paths(s, "/home/bo");
    EXPECT_STREQ(s.incoming_path, "/home/bo/.ph/quavern/in/");
    EXPECT_STREQ(s.outgoing_path, "/mine/");
    EXPECT_STREQ(s.library_path, "/home/bo/.ph/quavern/");
    EXPECT_STREQ(s.player_path, "/usr/bin/mpg123");
}

// The home points at a folder that doesn't exist, so the save can't create its file and returns
// -1.
TEST(SettingsFile, SaveWithoutTheDirectoryFailsQuietly) {
    AppFixture f;
    f.app.home_dir = f.home.str() + "/missing";
    EXPECT_EQ(save_settings(f.app), -1);
}

// 60 characters are cut to 49 and stored as 98 characters, two for each byte, with no 'k' left in
// clear text. An empty password round-trips as empty.
TEST(SettingsPasswords, AreKeptScrambledAndCutAt49Characters) {
    Settings s{};
    store_password(s.password, std::string(60, 'k'));
    EXPECT_EQ(field_text(s.password).size(), 98u);
    EXPECT_EQ(field_text(s.password).find('k'), std::string::npos);
    EXPECT_EQ(stored_password(s.password), std::string(49, 'k'));
    store_password(s.password, "");
    EXPECT_EQ(stored_password(s.password), "");
}
