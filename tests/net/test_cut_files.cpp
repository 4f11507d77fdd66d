// The per-user files cut short at every byte position (a crash or a full disk while they were
// written elsewhere): each loads without harm and keeps everything that lies before the cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "media/playlist.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Replaces the whole file with `bytes`. Truncation removes anything a longer earlier cut left
// behind, so each round loads only its own prefix.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Where each whole line of `text` ends (one past its newline).
std::vector<std::size_t> line_ends(const std::string& text) {
    std::vector<std::size_t> ends;
    // For "a\nbc\n" this yields {2, 5}. A trailing piece with no newline adds no end.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') ends.push_back(i + 1);
    return ends;
}

// Counts the lines that are whole within the first `cut` bytes. An end equal to `cut` counts,
// since its newline is at cut - 1. With ends {2, 5}, cut 4 gives 1 and cut 5 gives 2. The early
// stop relies on `ends` being ascending, as line_ends produces it.
std::size_t whole_lines_before(const std::vector<std::size_t>& ends, std::size_t cut) {
    std::size_t n = 0;
    while (n < ends.size() && ends[n] <= cut)
        ++n;
    return n;
}

// Builds a Field from a Settings member: its spelled name for failure messages, plus its byte
// offset and size. The loop below then compares one member's raw bytes at a time.
#define SETTINGS_FIELD(name)                                                                       \
    { #name, offsetof(Settings, name), sizeof(Settings::name) }
struct Field {
    const char* name;
    std::size_t offset, size;
};

// Saves non-default values, so a field restored from the file can be told apart from one left at
// its default.
TEST(CutFiles, SettingsKeepEveryFieldBeforeTheCut) {
    AppFixture f;
    make_default_settings(f.app);
    Settings& s = f.app.settings;
    set_field(s.server_host, "index.example.net");
    set_field(s.user_name, "someone");
    set_field(s.email, "someone@example.net");
    set_field(s.proxy_host, "127.0.0.1");
    set_field(s.incoming_path, "/music/in/");
    set_field(s.player_path, "/usr/bin/mpg123");
    s.server_port = 7777;
    s.proxy_port = 1080;
    s.link_speed = 8;
    s.auto_resume = 1;
    s.reconnect = 1;
    ASSERT_EQ(save_settings(f.app), 0);
    // The copy is taken before any load, because load_settings below overwrites f.app.settings.
    const Settings saved = s;
    std::string path = user_file(f.app, "quavern.cfg");
    std::ifstream in(path, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    // The file holds the raw Settings object byte for byte, so a member's offset in the struct is
    // also its offset in the file.
    ASSERT_EQ(whole.size(), sizeof(Settings));

    const Field fields[] = {
        SETTINGS_FIELD(link_speed),    SETTINGS_FIELD(reconnect),   SETTINGS_FIELD(server_port),
        SETTINGS_FIELD(proxy_port),    SETTINGS_FIELD(auto_resume), SETTINGS_FIELD(server_host),
        SETTINGS_FIELD(user_name),     SETTINGS_FIELD(email),       SETTINGS_FIELD(proxy_host),
        SETTINGS_FIELD(incoming_path), SETTINGS_FIELD(player_path),
    };
    // The file itself, cut in the middle of the strings.
    write_file(path, whole.substr(0, offsetof(Settings, incoming_path) + 5));
    // The file ends 5 bytes into incoming_path. The two checks below therefore expect proxy_host
    // and proxy_port to lie wholly before that point.
    load_settings(f.app);
    EXPECT_STREQ(f.app.settings.proxy_host, "127.0.0.1");
    EXPECT_EQ(f.app.settings.proxy_port, 1080u);
    // Every cut, through the same reading of the bytes.
    make_default_settings(f.app);
    // Each round starts from these defaults, so nothing read in an earlier round carries over.
    const Settings defaults = f.app.settings;
    auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
    // `cut` runs up to whole.size() inclusive, so the uncut file is read as well.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        Settings loaded = defaults;
        read_settings_bytes(loaded, bytes, cut);
        for (const Field& field : fields) {
            // A cut shorter than the version field checks nothing. Otherwise a field must match
            // only once its last byte lies before the cut: a 2-byte field at offset 8 is checked
            // from cut 10 on.
            if (cut < sizeof saved.version || field.offset + field.size > cut) continue;
            const char* got = reinterpret_cast<const char*>(&loaded) + field.offset;
            const char* want = reinterpret_cast<const char*>(&saved) + field.offset;
            // memcmp covers the field's full size, so for strings the bytes after the terminator
            // must match as well.
            ASSERT_EQ(std::memcmp(got, want, field.size), 0) << field.name << ", cut at " << cut;
        }
    }
}

TEST(CutFiles, TransferListKeepsEveryWholeLine) {
    AppFixture f;
    f.app.settings.autoload_transfers = 1;
    std::string text;
    for (int i = 0; i < 3; ++i) {
        TransferRecord t;
        t.user = "user" + std::to_string(i);
        t.filename = "music\\song number " + std::to_string(i) + ".mp3";
        t.local_path = f.home.str() + "/.ph/quavern/in/song number " + std::to_string(i) + ".mp3";
        t.link_speed = 8;
        t.size = t.expected_size = 4100000 + i;
        text += format_transfer_line(t);
    }
    auto ends = line_ends(text);
    std::string path = user_file(f.app, "transfer.txt");
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        // The table is emptied first so rows from an earlier round are not counted.
        f.app.transfers = TransferTable{};
        write_file(path, text.substr(0, cut));
        load_transfer_list(f.app);
        std::size_t whole = whole_lines_before(ends, cut);
        const auto& slots = f.app.transfers.slots;
        // Every whole line must load, and at most one partly written line may load too, never more
        // than the three written.
        ASSERT_GE(slots.size(), whole) << "cut at " << cut;
        ASSERT_LE(slots.size(), std::min<std::size_t>(whole + 1, 3)) << "cut at " << cut;
        // Rows keep file order, and even a partial last row must carry its full user and filename.
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i]->user, "user" + std::to_string(i)) << "cut at " << cut;
            EXPECT_EQ(slots[i]->filename, "music\\song number " + std::to_string(i) + ".mp3")
                << "cut at " << cut;
            // Size is checked only for whole lines, since a cut line can end inside the size.
            if (i < whole) {
                EXPECT_EQ(slots[i]->size, 4100000 + int(i)) << "cut at " << cut;
            }
        }
    }
}

TEST(CutFiles, PlayListKeepsEverySongNamedBeforeTheCut) {
    AppFixture f;
    std::string text;
    std::vector<std::string> songs;
    for (const char* name : {"first/a.mp3", "second/bb.mp3", "third/ccc.mp3"}) {
        // Each song is a real 4000-byte file under the fixture home, so the loader finds it on
        // disk.
        auto song = f.home.path / "music" / name;
        std::filesystem::create_directories(song.parent_path());
        write_file(song.string(), std::string(4000, '\0'));
        songs.push_back(song.string());
        text += song.string() + "\n";
    }
    auto ends = line_ends(text);
    std::string path = default_playlist_path(f.app);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        write_file(path, text.substr(0, cut));
        load_playlist_file(f.app, "");
        std::size_t whole = whole_lines_before(ends, cut);
        // A last line cut exactly before its newline still names the whole song.
        if (whole < songs.size() && cut == ends[whole] - 1) ++whole;
        const auto& entries = f.app.playlist.entries;
        // The count must be exact: apart from the case above, a partly written path adds no entry.
        ASSERT_EQ(entries.size(), whole) << "cut at " << cut;
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i]->path, songs[i]) << "cut at " << cut;
    }
}

} // namespace
