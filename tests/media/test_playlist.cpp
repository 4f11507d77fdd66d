/*
 * Playlist behaviour exercised on an App with a recording view: adding one file reads its MPEG
 * facts and tags, while loading and appending M3U and QPL lists filter and resolve the names they
 * find. The list holds at most 1000 entries. Saving writes one path per line with mode 0600, and
 * an empty list removes the saved file. Row texts, the totals line, the file selector requests,
 * the row moves and the renumber dialog are checked through the texts, lists and questions the
 * view records. Each row operation must keep current pointing at the same song.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "media/playlist.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"

using namespace quavern;
using namespace quavern::test;
namespace fs = std::filesystem;

namespace {

struct PlaylistTest : AppFixture, testing::Test {
    PlaylistTest() {
        register_playlist_handlers(app);
        set_field(app.settings.player_path, "/bin/true"); // plays start no real player
    }
    TempDir music;
    std::string song(const std::string& name, int frames = 10) {
        std::string path = music.str() + "/" + name;
        // Creates parent directories first, so names such as abs/b.mp3 or sub/c.mp3 can be
        // written.
        fs::create_directories(fs::path(path).parent_path());
        write_bytes(path, mpeg_frames({1, 3, 128, 44100, 'J'}, frames));
        return path;
    }
    std::string list_file(const std::string& name, const std::string& text) {
        std::string path = music.str() + "/" + name;
        write_bytes(path, text);
        return path;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (auto& e : app.playlist.entries)
            out.push_back(e->path);
        return out;
    }
    // Entries with names "1".."n", for the row operations.
    void numbered(int n, int current, int selected) {
        // Paths are "/m/1".."/m/n", so order() strips the three-character "/m/" prefix and reads
        // "123".
        app.playlist.entries.clear();
        for (int i = 1; i <= n; ++i) {
            auto e = std::make_unique<PlayListEntry>();
            e->path = "/m/" + std::to_string(i);
            app.playlist.entries.push_back(std::move(e));
        }
        // current is a 1-based track number, with 0 for none. selected is a 0-based row, with -1
        // for none, as the row cases show.
        app.playlist.current = current;
        app.playlist.selected = selected;
    }
    std::string order() {
        std::string out;
        for (auto& e : app.playlist.entries)
            out += e->path.substr(3);
        return out;
    }
};

} // namespace

TEST_F(PlaylistTest, AddReadsFactsAndTagsAndRefusesWhatItCannotExamine) {
    Mp3Options o;
    o.title = "Tune", o.artist = "Band";
    std::string path = make_mp3(music.str(), "a.mp3", 2.0, o);
    ASSERT_EQ(add_playlist_file(app, path), 0);
    const PlayListEntry& e = *app.playlist.entries[0];
    EXPECT_EQ(e.artist, "Band");
    EXPECT_EQ(e.title, "Tune");
    // The size is the file's full byte count, tags included.
    EXPECT_EQ(e.size, std::int64_t(fs::file_size(path)));
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.layer, 3);
    EXPECT_EQ(e.bitrate, 128);
    EXPECT_NEAR(double(e.length_ms), 2000, 200);

    ASSERT_EQ(mkfifo((music.str() + "/pipe.mp3").c_str(), 0600), 0);
    // A missing file, a directory and a FIFO all give -2, and only the first entry remains.
    EXPECT_EQ(add_playlist_file(app, music.str() + "/missing.mp3"), -2);
    EXPECT_EQ(add_playlist_file(app, music.str()), -2);
    EXPECT_EQ(add_playlist_file(app, music.str() + "/pipe.mp3"), -2);
    EXPECT_EQ(app.playlist.entries.size(), 1u);
}

TEST_F(PlaylistTest, LoadJoinsRelativeNamesAndDropsWhatIsNotThere) {
    std::string a = song("song.mp3");
    std::string b = song("abs/b.mp3");
    std::string sub = song("sub/c.mp3");
    // The header, the blank line, the missing file, the directory "sub" and the 2000-character
    // line are all dropped. The CR is trimmed and the last line is read without a newline.
    // Relative names are joined with the list's directory, which gives a, b, sub and a.
    std::string list = list_file("list.m3u", "#EXTM3U\n"
                                             "song.mp3\r\n"
                                             "\n" +
                                                 b + "\n" +
                                                 "missing.mp3\n"
                                                 "sub\n"
                                                 "sub/c.mp3\n" +
                                                 std::string(2000, 'x') + "\n" + "song.mp3");
    // Loading replaces the list and resets this stale current track to 0.
    app.playlist.current = 3;
    ASSERT_EQ(load_playlist_file(app, list), 0);
    EXPECT_EQ(paths(), (std::vector<std::string>{a, b, sub, a}));
    EXPECT_EQ(app.playlist.current, 0);
    EXPECT_EQ(view.lists["ls_player"].size(), 4u);

    // An unreadable list keeps the current one.
    EXPECT_EQ(load_playlist_file(app, music.str() + "/none.m3u"), -1);
    // The failed load leaves all four entries in place.
    EXPECT_EQ(app.playlist.entries.size(), 4u);
}

TEST_F(PlaylistTest, AppendKeepsRelativeNamesRelativeToTheWorkingDirectory) {
    song("song.mp3");
    std::string list = list_file("list.m3u", "song.mp3\n");
    TempDir elsewhere;
    std::string cwd = fs::current_path();
    fs::current_path(elsewhere.path);
    // Append returns the number of entries added and keeps the name as written, so song.mp3 is
    // found only from the music directory. That gives 0 from elsewhere and 1 from there.
    EXPECT_EQ(append_playlist_file(app, list), 0);
    fs::current_path(music.path);
    EXPECT_EQ(append_playlist_file(app, list), 1);
    // The working directory is restored before the checks, so a failed check cannot leave later
    // tests running elsewhere.
    fs::current_path(cwd);
    EXPECT_EQ(paths(), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(append_playlist_file(app, music.str() + "/none.m3u"), -1);
}

TEST_F(PlaylistTest, QplLinesNeedUrlFileSchemeAndAnMp3Name) {
    std::string a = song("a.MP3");
    std::string b = song("b.mp2");
    std::string rel = song("rel.mp3");
    std::string list =
        list_file("x.QPL", "[Playlist]\n"
                           "URL1=file://" +
                               a + "\r\n" + "URL2=http://host/" + b + "\n" + "Name=file://" + b +
                               "\n" + "URL3=file://" + b + "\n" + "URL4=file://" + b + ".txt\n" +
                               "URL5=file://rel.mp3\n");
    ASSERT_EQ(load_playlist_file(app, list), 0);
    EXPECT_EQ(paths(), (std::vector<std::string>{a, b, rel}));
    app.playlist.entries.clear();
    // On append, relative names go by the working directory, so only a and b are added.
    EXPECT_EQ(append_playlist_file(app, list), 2); // rel.mp3 is not in the working directory
}

TEST_F(PlaylistTest, LoadStopsAtTheCapacity) {
    std::string a = song("a.mp3", 1);
    std::string text;
    for (int i = 0; i < 1005; ++i)
        text += "a.mp3\n";
    ASSERT_EQ(load_playlist_file(app, list_file("big.m3u", text)), 0);
    // Of 1005 lines, loading stops at 1000. A full list refuses add with -1 and appends 0 entries.
    EXPECT_EQ(app.playlist.entries.size(), 1000u);
    EXPECT_EQ(add_playlist_file(app, a), -1);
    EXPECT_EQ(append_playlist_file(app, music.str() + "/big.m3u"), 0);
}

TEST_F(PlaylistTest, SaveWritesPathsAndAnEmptyListRemovesTheFile) {
    std::string a = song("a.mp3"), b = song("b.mp3");
    add_playlist_file(app, a);
    add_playlist_file(app, b);
    auto odd = std::make_unique<PlayListEntry>(*app.playlist.entries[0]);
    odd->path = "/two\nlines.mp3";
    app.playlist.entries.push_back(std::move(odd));
    // An empty path saves to the default playlist file.
    ASSERT_EQ(save_playlist_file(app, ""), 0);
    std::string def = default_playlist_path(app);
    // The entry whose path holds a newline is left out, so each saved line stays one path.
    EXPECT_EQ(read_bytes(def), a + "\n" + b + "\n");
    struct stat st;
    ASSERT_EQ(stat(def.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    app.playlist.entries.clear();
    ASSERT_EQ(load_playlist_file(app, ""), 0);
    EXPECT_EQ(paths(), (std::vector<std::string>{a, b}));

    app.playlist.entries.clear();
    EXPECT_EQ(save_playlist_file(app, ""), 0);
    // Saving an empty list removes the default file instead of writing an empty one.
    EXPECT_FALSE(fs::exists(def));
    add_playlist_file(app, a);
    // A directory that does not exist makes the save fail with -1.
    EXPECT_EQ(save_playlist_file(app, music.str() + "/no/such/dir/x.m3u"), -1);
}

TEST_F(PlaylistTest, ButtonsUseTheFileSelector) {
    std::string a = song("a.mp3");
    std::string list = list_file("l.m3u", a + "\n" + a + "\n");
    // The four add answers are one song, a list of two songs, a bare name and a text file. The
    // last two add nothing, which leaves three entries.
    view.file_answers = {a, list, "x", music.str() + "/notes.txt"};
    for (int i = 0; i < 4; ++i)
        handle_event(app, ui_event("bt_player_add"));
    EXPECT_EQ(app.playlist.entries.size(), 3u);
    EXPECT_EQ(view.lists["ls_player"].size(), 3u);

    view.file_answers = {music.str() + "/mylist"};
    handle_event(app, ui_event("bt_player_save"));
    // A name without an extension is saved with ".m3u" appended.
    EXPECT_EQ(read_bytes(music.str() + "/mylist.m3u"), a + "\n" + a + "\n" + a + "\n");

    view.file_answers = {list};
    handle_event(app, ui_event("bt_player_load"));
    // Loading replaces the three entries with the list's two.
    EXPECT_EQ(app.playlist.entries.size(), 2u);

    // Each selector says what its first button does; only saving lets a new name be typed.
    ASSERT_EQ(view.file_requests.size(), 6u);
    // Joins one request's fields so that a whole dialog is compared in one string. Requests 0–3
    // are the adds, 4 is the save and 5 is the load.
    auto asked = [&](std::size_t i) {
        const FileRequest& r = view.file_requests[i];
        return r.title + "|" + r.pattern + "|" + r.accept_button + "|" + r.cancel_button +
               (r.saving ? "|saving" : "");
    };
    EXPECT_EQ(asked(0), "Add File(s) to Play List|*.mp[ap123] *.m3u *.qpl|&Add|&Cancel");
    EXPECT_EQ(asked(4), "Save Play List|*.m3u|&Save|&Cancel|saving");
    EXPECT_EQ(asked(5), "Load Play List|*.m3u *.qpl|&Load|&Cancel");
}

TEST_F(PlaylistTest, RowsAndTotalsLine) {
    auto entry = [](std::string path, std::int64_t size, int version, int mpeg25, char mode,
                    int bitrate, int frequency, std::int64_t length_ms, int vbr) {
        auto e = std::make_unique<PlayListEntry>();
        e->path = path, e->size = size, e->version = version, e->mpeg25 = mpeg25, e->layer = 3;
        e->mode = mode, e->bitrate = bitrate, e->frequency = frequency;
        e->length_ms = length_ms, e->vbr = vbr;
        return e;
    };
    // Version 1 with mpeg25 1 shows "1.0", and version 2 with mpeg25 2 shows "2.5". A set vbr
    // prefixes the bitrate with '*'. 200900 ms shows as 3:20 and 100500 ms as 1:40.
    app.playlist.entries.push_back(entry("/m/a.mp3", 3000000, 1, 1, 'J', 128, 44100, 200900, 0));
    app.playlist.entries.push_back(entry("/m/b.mp3", 2500000, 2, 2, 'M', 32, 11025, 100500, 1));
    // An entry with no stream facts shows only its number, name and size.
    app.playlist.entries.push_back(entry("c.mp3", 1234, 0, 0, 0, 0, 0, 0, 0));
    refresh_playlist_view(app);
    EXPECT_EQ(view.lists["ls_player"],
              (std::vector<std::string>{"1\ta.mp3\t3,000,000\t1.0L3\tJoint\t44100\t128\t3:20",
                                        "2\tb.mp3\t2,500,000\t2.5L3\tMono\t11025\t*32\t1:40",
                                        "3\tc.mp3\t1,234"}));
    // The length is 0:05:00, which is 300 s: the whole seconds of the rows (200 + 100), not 301.4
    // s.
    EXPECT_EQ(view.texts["lb_player"], "Files: 3   Size: 5 Mb   Length: 0:05:00");

    // While playing, a current track past the end is dropped and the number line follows.
    app.player.status = 12;
    // Current track 2 of 3 appears in the number line and selects row 1, the 0-based row of the
    // same song.
    app.playlist.current = 2;
    refresh_playlist_view(app);
    EXPECT_EQ(view.texts["lb_player_pnum"], "N:        2 / 3");
    EXPECT_EQ(view.list_selected["ls_player"], 1);
    app.playlist.entries.pop_back();
    app.playlist.entries.pop_back();
    refresh_playlist_view(app);
    // With one entry left, current 2 is past the end and falls to 0.
    EXPECT_EQ(app.playlist.current, 0);

    app.playlist.entries.clear();
    refresh_playlist_view(app);
    // An empty list shows an empty totals line instead of zeros.
    EXPECT_EQ(view.texts["lb_player"], "");
}

TEST_F(PlaylistTest, RowOperationsMoveTheCurrentTrackWithItsSong) {
    struct Case {
        const char* name;
        int count, current, selected;
        void (*op)(App&);
        std::string order;
        int current_after;
    };
    // When a move passes over the current song, current follows that song. Removing the current
    // song sets current to 0, and removing a row before it shifts current down by one. Clear
    // leaves current unchanged. selected is unchanged in every case.
    const Case cases[] = {
        {"up keeps current", 3, 2, 1, playlist_move_up, "213", 1},
        {"up over current", 3, 1, 1, playlist_move_up, "213", 2},
        {"up first does nothing", 3, 1, 0, playlist_move_up, "123", 1},
        {"down keeps current", 3, 1, 0, playlist_move_down, "213", 2},
        {"down under current", 3, 2, 0, playlist_move_down, "213", 1},
        {"down last does nothing", 3, 3, 2, playlist_move_down, "123", 3},
        {"remove current", 3, 2, 1, playlist_remove, "13", 0},
        {"remove before current", 3, 3, 0, playlist_remove, "23", 2},
        {"remove after current", 3, 1, 2, playlist_remove, "12", 1},
        {"remove without selection", 3, 1, -1, playlist_remove, "123", 1},
        {"selection past the end", 3, 1, 5, playlist_remove, "123", 1},
        {"clear", 3, 2, -1, playlist_clear, "", 2},
    };
    for (const Case& c : cases) {
        numbered(c.count, c.current, c.selected);
        c.op(app);
        EXPECT_EQ(order(), c.order) << c.name;
        EXPECT_EQ(app.playlist.current, c.current_after) << c.name;
        EXPECT_EQ(app.playlist.selected, c.selected) << c.name;
    }
}

TEST_F(PlaylistTest, RenumberMovesTheRowAndTheCurrentTrack) {
    struct Case {
        int selected, current;
        std::string answer;
        int button;
        std::string order;
        int current_after;
    };
    // The answer is a 1-based target position, and only button 0 applies it. Targets 9, 0, -2 and
    // the empty answer change nothing, while "3x" counts as 3. For example, song 3 moved to 1
    // gives 31245, and current 1 becomes 2 because song 1 moved down a place.
    const Case cases[] = {
        {2, 1, "1", 0, "31245", 2}, {2, 3, "1", 0, "31245", 1},  {0, 3, "5", 0, "23451", 2},
        {0, 1, "4", 0, "23415", 4}, {1, 0, "3x", 0, "13245", 0}, {2, 1, "9", 0, "12345", 1},
        {2, 1, "0", 0, "12345", 1}, {2, 1, "-2", 0, "12345", 1}, {2, 1, "", 0, "12345", 1},
        {2, 1, "1", 1, "12345", 1}, {2, 1, "1", -1, "12345", 1}, {3, 5, "2", 0, "14235", 5},
    };
    for (const Case& c : cases) {
        numbered(5, c.current, c.selected);
        view.ask_answers = {{c.button, c.answer}};
        playlist_renumber(app);
        EXPECT_EQ(order(), c.order) << c.selected << "->" << c.answer;
        EXPECT_EQ(app.playlist.current, c.current_after) << c.selected << "->" << c.answer;
    }
    ASSERT_FALSE(view.asks.empty());
    EXPECT_EQ(view.asks[0].title, "Play List Number");
    EXPECT_EQ(view.asks[0].message, "Enter the new position number:");
    // The dialog's text is the selected row plus one, "3" for the first case's row 2.
    EXPECT_EQ(view.asks[0].text, "3");
}

TEST_F(PlaylistTest, GesturesAndMenuState) {
    numbered(3, 0, -1);
    // Picking row 2 with this gesture selects it and opens mn_player. On the last row, move down
    // is disabled and move up is enabled.
    handle_event(app, ui_event("ls_player", UiEvent::Gesture, 2, 2, 1));
    EXPECT_EQ(app.playlist.selected, 2);
    EXPECT_EQ(view.popups, std::vector<std::string>{"mn_player"});
    handle_event(app, ui_event("mn_player", UiEvent::MenuOpen));
    EXPECT_TRUE(view.enabled["mn_player_moveup"]);
    EXPECT_FALSE(view.enabled["mn_player_movedown"]);
    EXPECT_TRUE(view.enabled["mn_player_clear"]);

    handle_event(app, ui_event("ls_player", UiEvent::Gesture, 7, 2, 1)); // below the last row
    // A gesture below the last row clears the selection, which disables play and remove. Clear
    // stays enabled while the list has rows.
    EXPECT_EQ(app.playlist.selected, -1);
    handle_event(app, ui_event("mn_player", UiEvent::MenuOpen));
    EXPECT_FALSE(view.enabled["mn_player_play"]);
    EXPECT_FALSE(view.enabled["mn_player_remove"]);
    EXPECT_TRUE(view.enabled["mn_player_clear"]);

    handle_event(app,
                 ui_event("ls_player", UiEvent::Gesture, 0, 1, 1)); // plain click: highlight only
    EXPECT_EQ(app.playlist.selected, -1);
    handle_event(app, ui_event("ls_player", UiEvent::Gesture, 1, 1, 2));
    EXPECT_EQ(app.playlist.selected, 1);
    // Track 2 is row 1 plus one. Moving that row down then gives 132.
    EXPECT_EQ(app.playlist.current, 2); // the double click played row + 1
    handle_event(app, ui_event("mn_player_movedown", UiEvent::Menu));
    EXPECT_EQ(order(), "132");
}
