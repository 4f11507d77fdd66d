/*
 * Drives the library pane through handle_event on a recording view with a manual clock, so every
 * step can be checked without a window. The fixture writes MP3 files made of one fixed frame shape
 * into a temporary music folder. Its scan() helper presses Scan and then repeats library_scan_step
 * until the library stops scanning. The tests cover refused paths, the sorted tree with its
 * per-file columns and totals label, play lists, link loops, the node cap, Stop and window close
 * during a scan, and the pop-up menu's enabled items. They also cover rename, delete, and a scan
 * sharing the pump with a server ping and the player.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/pump.h"
#include "app/startup.h"
#include "media/library.h"
#include "media/player.h"
#include "media/playlist.h"
#include "player_fixture.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;
namespace fs = std::filesystem;

namespace {

// Tree gestures name the item by its id in value; row is only the visible place.
UiEvent tree_gesture(int item, int button, int clicks) {
    // The row is -1 because the handlers find the item through value alone.
    UiEvent e = ui_event("tr_library", UiEvent::Gesture, -1, button, clicks);
    e.value = item;
    return e;
}

// A view that counts the scan's requests for another pump run.
struct ScanView : RecordingView {
    int wakes = 0;
    // Counts each time the scan asks the pump to run again.
    void wake_pump() override { ++wakes; }
};

struct LibraryTest : testing::Test {
    TempDir home, music;
    ScanView view;
    ManualClock clock;
    App app{view, clock};
    // Every test song uses this frame shape, which the tree shows as 1.0L3, Joint, 44100 and 128.
    FrameShape shape{1, 3, 128, 44100, 'J'};

    LibraryTest() {
        app.home_dir = home.str();
        fs::create_directories(home.path / ".ph" / "quavern");
        register_library_handlers(app);
        register_playlist_handlers(app);
        set_field(app.settings.player_path, "/bin/true"); // plays start no real player
    }
    // A CBR file of n 417-byte frames: 128 kbit/s, n * 26 ms.
    std::string song(const std::string& rel, int frames = 1000) {
        fs::path p = music.path / rel;
        fs::create_directories(p.parent_path());
        // With the default 1000 frames a song is 417,000 bytes and shows a length of 0:26.
        write_bytes(p.string(), mpeg_frames(shape, frames));
        return p.string();
    }
    // folders x per_folder songs of one frame each, in folders named 0, 1, ...
    void one_frame_songs(int folders, int per_folder) {
        // One frame is built once and written as every file's whole content.
        std::string frame = mpeg_frame(shape);
        for (int d = 0; d < folders; ++d) {
            fs::path folder = music.path / std::to_string(d);
            fs::create_directories(folder);
            for (int i = 0; i < per_folder; ++i)
                write_bytes((folder / (std::to_string(i) + ".mp3")).string(), frame);
        }
    }
    void text_file(const std::string& rel, const std::string& text) {
        fs::path p = music.path / rel;
        fs::create_directories(p.parent_path());
        write_bytes(p.string(), text);
    }
    // Presses Scan, then runs the scan's pump steps to the end; returns how many it took.
    int scan(const std::string& path) {
        // The path goes into the recording view's field, where the Scan handler reads it.
        view.texts["tx_library_path"] = path;
        handle_event(app, ui_event("bt_library_scan"));
        // Starts at 1 because pressing Scan already runs the first piece of the walk.
        int steps = 1;
        // The 1000-step cap keeps a scan that never ends from hanging the test. The button must
        // read Stop at every step.
        for (; app.library.scanning() && steps < 1000; ++steps) {
            EXPECT_EQ(view.texts["bt_library_scan"], "Stop");
            library_scan_step(app);
        }
        EXPECT_FALSE(app.library.scanning());
        return steps;
    }
    const TreeItem* item_named(const std::string& prefix) {
        // Item text holds tab-separated columns, so a prefix match on the start of the text
        // compares the name column. The first match wins.
        for (auto& i : view.trees["tr_library"])
            if (i.text.rfind(prefix, 0) == 0) return &i;
        return nullptr;
    }
    std::vector<std::string> names(int parent = 0) {
        std::vector<std::string> out;
        for (auto& t : view.tree_children("tr_library", parent))
            out.push_back(t.substr(0, t.find('\t')));
        return out;
    }
};

} // namespace

TEST_F(LibraryTest, RefusesRelativeAndMissingPathsAndKeepsTheTree) {
    song("a.mp3");
    scan(music.str());
    ASSERT_EQ(names(), std::vector<std::string>{"a.mp3"});
    // A relative path and a missing path each raise one message box and leave the earlier tree as
    // it was.
    scan("music");
    scan("/no/such/quavern/dir");
    EXPECT_EQ(view.boxes, (std::vector<std::pair<std::string, std::string>>{
                              {"wn_base", "Your path must be absolute ( start with a / ) !"},
                              {"wn_base", "Your path doesn't exist !"}}));
    EXPECT_EQ(names(), std::vector<std::string>{"a.mp3"});
    // Enter on an empty path field adds no further message box.
    view.texts["tx_library_path"] = "";
    handle_event(app, ui_event("tx_library_path", UiEvent::Activate));
    EXPECT_EQ(view.boxes.size(), 2u);
}

TEST_F(LibraryTest, ScanBuildsASortedTreeOfSongsWithTotals) {
    song("Zed.mp3");
    song("b/SONG.MP3");
    song("b/song.mpa");
    song("b/song.Mp3");
    song("b/empty/nothing.txt");
    fs::create_directories(music.path / "b" / "void");
    song("Alpha/x.mp2", 500);
    text_file("notes/readme.txt", "hello");
    text_file("junk.mp3", "not audio at all");
    scan(music.str());

    // Names sort without regard to case. b/empty holds only a text file, and b/void and notes hold
    // no songs, so none of these three folders appears in the tree.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "b", "junk.mp3", "Zed.mp3"}));
    const TreeItem* b = item_named("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->image, 0);
    EXPECT_EQ(names(b->id), (std::vector<std::string>{"SONG.MP3", "song.mpa"}));
    const TreeItem* zed = item_named("Zed.mp3");
    ASSERT_TRUE(zed);
    // Columns are name, size with separators, version and layer, mode, rate, bitrate and length.
    EXPECT_EQ(zed->text, "Zed.mp3\t417,000\t1.0L3\tJoint\t44100\t128\t0:26");
    // Image 0 marks a folder, 1 a song, and 2 a play list.
    EXPECT_EQ(zed->image, 1);
    // A .mp3 file with no audio frames still gets a node, but its row shows only its 16-byte size.
    EXPECT_EQ(item_named("junk.mp3")->text, "junk.mp3\t16");
    EXPECT_EQ(app.library.nodes.size(), 5u);
    // The five files are Zed.mp3, SONG.MP3, song.mpa, x.mp2 and junk.mp3. Their lengths add up to
    // 26 × 3 + 13 = 91 s (0:01:31), and 417,000 × 3 + 208,500 + 16 = 1,459,516 bytes shows as 1
    // Mb.
    EXPECT_EQ(view.texts["lb_library"], "Files: 5   Size: 1 Mb   Length: 0:01:31");
    EXPECT_EQ(view.texts["bt_library_scan"], "Scan");
    EXPECT_FALSE(app.library.scanning());
}

TEST_F(LibraryTest, SortingIgnoresCaseAndKeepsArrivalOrderOfEqualTexts) {
    for (const char* t : {"beta", "Alpha", "alpha", "ALPHA", "Beta", "a"})
        library_insert_sorted(app, 0, t, 0);
    // "a" sorts first. The three spellings of alpha keep the order they were inserted in, and so
    // do beta and Beta.
    EXPECT_EQ(view.tree_children("tr_library"),
              (std::vector<std::string>{"a", "Alpha", "alpha", "ALPHA", "beta", "Beta"}));
}

TEST_F(LibraryTest, PlayListsInsideTheLibraryCountTheirOutsideFilesOnly) {
    TempDir outside;
    std::string far = outside.str() + "/far.mp3";
    write_bytes(far, mpeg_frames(shape, 1000));
    song("in.mp3");
    // The list holds a comment, a relative line for a song inside the library, an absolute line
    // for a song outside it, a missing file and a blank line.
    text_file("list.m3u", "# comment\nin.mp3\n" + far + "\nmissing.mp3\n\n");
    text_file("dead.M3U", "missing.mp3\n");
    text_file("dir.m3u", "sub\n");
    song("sub/deep.mp3");
    scan(music.str());

    // dead.M3U names only a missing file and dir.m3u names only a folder, so neither of them
    // appears.
    EXPECT_EQ(names(), (std::vector<std::string>{"in.mp3", "list.m3u", "sub"}));
    const TreeItem* list = item_named("list.m3u");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->image, 2);
    // The list shows its two existing songs, sorted. The missing line and the comment are left
    // out.
    EXPECT_EQ(names(list->id), (std::vector<std::string>{"far.mp3", "in.mp3"}));
    // in.mp3 and deep.mp3 once each, far.mp3 from the list
    EXPECT_EQ(view.texts["lb_library"], "Files: 3   Size: 1 Mb   Length: 0:01:18");
}

TEST_F(LibraryTest, LinkLoopsAndRepeatedLinksAreScannedOnce) {
    song("a/one.mp3");
    // "up" loops back to the music root, and "again" reaches folder a a second time.
    fs::create_directory_symlink("..", music.path / "a" / "up");
    fs::create_directory_symlink(music.path / "a", music.path / "again");
    // One dangling link and one link that points at itself. Neither adds a node.
    fs::create_symlink(music.path / "nowhere", music.path / "dangling.mp3");
    fs::create_symlink("self.mp3", music.path / "self.mp3");
    scan(music.str());
    // one.mp3 is counted once, even though the links reach it by more than one path.
    EXPECT_EQ(app.library.nodes.size(), 1u);
    EXPECT_EQ(view.texts["lb_library"].rfind("Files: 1 ", 0), 0u);
}

TEST_F(LibraryTest, AScanTakesBoundedStepsAndStopEndsItAtOnce) {
    // 40 folders × 8 songs = 320 songs of 10 frames each.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 8; ++j)
            song("d" + std::to_string(i) + "/s" + std::to_string(j) + ".mp3", 10);
    view.texts["tx_library_path"] = music.str();
    view.centred["lb_library"] = true; // as the totals of an earlier scan left it
    handle_event(app, ui_event("bt_library_scan"));
    // The first piece runs at once; the rest waits for the pump, which is asked back.
    ASSERT_TRUE(app.library.scanning());
    // The pump is asked back exactly once after the first piece of the scan.
    EXPECT_EQ(view.wakes, 1);
    EXPECT_EQ(view.texts["bt_library_scan"], "Stop");
    EXPECT_FALSE(view.centred["lb_library"]); // "Scanning: ..." reads from the left
    std::size_t first = app.library.nodes.size();
    EXPECT_GT(first, 0u);
    // The first piece found some songs but not all 320, so the walk really is split into steps.
    EXPECT_LT(first, 320u);
    // Enter in the path field is ignored while scanning; the button stops.
    handle_event(app, ui_event("tx_library_path", UiEvent::Activate));
    EXPECT_TRUE(app.library.scanning());
    handle_event(app, ui_event("bt_library_scan"));
    EXPECT_FALSE(app.library.scanning());
    // Stop drops the walk, so no later step can continue it.
    EXPECT_FALSE(app.library.walk);
    EXPECT_EQ(app.library.nodes.size(), first);
    EXPECT_EQ(view.texts["lb_library"].rfind("Files: " + std::to_string(first) + " ", 0), 0u);
    EXPECT_TRUE(view.centred["lb_library"]); // the totals are centred
    EXPECT_EQ(view.texts["bt_library_scan"], "Scan");
    // Folders still open when it stopped keep only what was found in them.
    for (auto& item : view.trees["tr_library"])
        if (item.image == 0) {
            EXPECT_FALSE(view.tree_children("tr_library", item.id).empty()) << item.text;
        }
    library_scan_step(app); // nothing left to do
    EXPECT_EQ(app.library.nodes.size(), first);

    // A new scan takes more than one step and finds all 320 songs, so the stopped walk left
    // nothing behind.
    EXPECT_GT(scan(music.str()), 1); // a new scan starts afresh
    EXPECT_EQ(app.library.nodes.size(), 320u);

    // Closing the window ends a running scan as well: its folders are closed at once.
    handle_event(app, ui_event("bt_library_scan"));
    ASSERT_TRUE(app.library.walk);
    // A weak pointer shows whether closing the window released the walk completely.
    std::weak_ptr<LibraryWalk> walk = app.library.walk;
    main_window_closed(app);
    EXPECT_FALSE(app.library.scanning());
    EXPECT_TRUE(walk.expired());
}

// A play list of thousands of lines is read in the same bounded steps as a folder, and Stop
// in the middle keeps what it named so far.
TEST_F(LibraryTest, ALongPlayListIsReadAcrossStepsAndStopKeepsWhatItNamed) {
    one_frame_songs(1, 600);
    // Moving the folder out leaves the list as the only source of songs in the library.
    fs::rename(music.path / "0", home.path / "0"); // the list's songs, outside the library
    std::string lines;
    for (int i = 0; i < 600; ++i)
        lines += (home.path / "0" / (std::to_string(i) + ".mp3")).string() + "\n";
    text_file("all.m3u", lines);

    view.texts["tx_library_path"] = music.str();
    handle_event(app, ui_event("bt_library_scan"));
    // The list has 600 lines, too many to read in the first step.
    ASSERT_TRUE(app.library.scanning()); // the first step did not read the whole list
    std::size_t first = app.library.nodes.size();
    EXPECT_GT(first, 1u);
    EXPECT_LT(first, 600u);
    handle_event(app, ui_event("bt_library_scan")); // Stop
    EXPECT_FALSE(app.library.scanning());
    const TreeItem* list = item_named("all.m3u");
    ASSERT_TRUE(list);
    // The nodes found before Stop are the list itself plus first - 1 of its songs, and the list
    // keeps exactly those.
    EXPECT_EQ(view.tree_children("tr_library", list->id).size(), first - 1);

    // Reading the whole list again takes more than two steps and yields all 600 songs.
    EXPECT_GT(scan(music.str()), 2);
    list = item_named("all.m3u");
    ASSERT_TRUE(list);
    EXPECT_EQ(view.tree_children("tr_library", list->id).size(), 600u);
}

TEST_F(LibraryTest, TheNodeTableStopsAtItsCapacity) {
    // 11 × 1000 = 11,000 songs are offered, but the node table stops at 10,000, and the totals
    // count only those.
    one_frame_songs(11, 1000);
    scan(music.str());
    EXPECT_EQ(app.library.nodes.size(), 10000u);
    EXPECT_EQ(view.texts["lb_library"].rfind("Files: 10,000 ", 0), 0u);
}

TEST_F(LibraryTest, GesturesAndMenuState) {
    song("a/one.mp3");
    text_file("l.m3u", "a/one.mp3\n");
    scan(music.str());
    const TreeItem* folder = item_named("a");
    const TreeItem* list = item_named("l.m3u");
    // The id of the list's single child, or 0 when the list does not have exactly one child.
    int listed =
        view.tree_children("tr_library", list->id).size() == 1
            ? std::find_if(view.trees["tr_library"].begin(), view.trees["tr_library"].end(),
                           [&](const TreeItem& i) { return i.parent == list->id; })
                  ->id
            : 0;
    ASSERT_NE(listed, 0);

    // A double click with button 1 on a folder toggles whether it is expanded and selects nothing.
    handle_event(app, tree_gesture(folder->id, 1, 2));
    EXPECT_TRUE(view.tree_expanded("tr_library", folder->id));
    EXPECT_EQ(app.library.selected, nullptr);
    handle_event(app, tree_gesture(folder->id, 1, 2));
    EXPECT_FALSE(view.tree_expanded("tr_library", folder->id));

    struct Case {
        int item;
        bool play, fm, del;
    };
    // Ends as the folder's only child, one.mp3.
    int song_item = view.trees["tr_library"][0].id;
    for (auto& i : view.trees["tr_library"])
        if (i.parent == folder->id) song_item = i.id;
    // A song enables every item. The list node enables play and the file items but not delete. A
    // line inside a list enables only play, and an empty place (-1) enables nothing.
    for (Case c : {Case{song_item, true, true, true}, Case{list->id, true, true, false},
                   Case{listed, true, false, false}, Case{-1, false, false, false}}) {
        handle_event(app, tree_gesture(c.item, 2, 1));
        EXPECT_EQ(view.popups.back(), "mn_library");
        handle_event(app, ui_event("mn_library", UiEvent::MenuOpen));
        EXPECT_EQ(view.enabled["mn_library_play"], c.play) << c.item;
        EXPECT_EQ(view.enabled["mn_library_playlist"], c.play) << c.item;
        EXPECT_EQ(view.enabled["mn_library_fm"], c.fm) << c.item;
        EXPECT_EQ(view.enabled["mn_library_rename"], c.fm) << c.item;
        EXPECT_EQ(view.enabled["mn_library_delete"], c.del) << c.item;
    }

    // A play list node loads as the play list; add-to-play-list appends files.
    app.settings.auto_switch = 1;
    handle_event(app, tree_gesture(list->id, 1, 2));
    EXPECT_EQ(view.pane, 6);
    ASSERT_EQ(app.playlist.entries.size(), 1u);
    EXPECT_EQ(app.playlist.entries[0]->path, music.str() + "/a/one.mp3");
    // The loaded list's single song becomes current entry 1.
    EXPECT_EQ(app.playlist.current, 1);
    // Right-clicks the song, then adds it to the play list. The list node is then added in the
    // same way.
    handle_event(app, tree_gesture(song_item, 2, 1));
    handle_event(app, ui_event("mn_library_playlist", UiEvent::Menu));
    handle_event(app, tree_gesture(list->id, 2, 1));
    handle_event(app, ui_event("mn_library_playlist", UiEvent::Menu));
    // Appending keeps the list's relative line relative to the working directory.
    EXPECT_EQ(app.playlist.entries.size(), 2u);
    EXPECT_EQ(view.lists["ls_player"].size(), 2u);

    // A song node plays alone.
    handle_event(app, tree_gesture(song_item, 1, 2));
    ASSERT_EQ(app.playlist.entries.size(), 1u);
    EXPECT_EQ(app.playlist.current, 1);
}

TEST_F(LibraryTest, RenameKeepsThePlaceAndNeverOverwrites) {
    std::string a = song("a.mp3"), b = song("b.mp3");
    scan(music.str());
    int item = item_named("a.mp3")->id;
    // Each attempt right-clicks the item, queues the dialog's button and text, and picks Rename.
    auto rename_to = [&](const std::string& answer, int button = 0) {
        handle_event(app, tree_gesture(item, 2, 1));
        view.ask_answers = {{button, answer}};
        handle_event(app, ui_event("mn_library_rename", UiEvent::Menu));
    };
    // None of the next four answers changes any file: a name already taken, a name with a path, a
    // cancel, and an empty name.
    rename_to("b.mp3");    // taken
    rename_to("../x.mp3"); // not a name
    rename_to("c.mp3", 1); // cancelled
    rename_to("");         // empty
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(read_bytes(b), mpeg_frames(shape, 1000));
    // Only this answer renames a.mp3.
    rename_to("z.mp3");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(music.path / "z.mp3"));
    EXPECT_EQ(app.library.selected->path, music.str() + "/z.mp3");
    // The renamed item stays in a.mp3's place ahead of b.mp3 instead of being sorted again.
    EXPECT_EQ(names(), (std::vector<std::string>{"z.mp3", "b.mp3"}));
    ASSERT_FALSE(view.asks.empty());
    EXPECT_EQ(view.asks[0].title, "Rename");
    EXPECT_EQ(view.asks[0].message, "Enter the new name:");
    // The dialog opens with the old name already filled in.
    EXPECT_EQ(view.asks[0].text, "a.mp3");
}

TEST_F(LibraryTest, DeleteAsksThenRemovesFileItemNodeAndTotals) {
    std::string a = song("a.mp3"), b = song("b.mp3", 500);
    scan(music.str());
    int item = item_named("a.mp3")->id;
    handle_event(app, tree_gesture(item, 2, 1));
    // Answering with button 0 leaves the file in place.
    view.ask_answers = {{0, ""}};
    handle_event(app, ui_event("mn_library_delete", UiEvent::Menu));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(view.asks.back().title, "Delete");
    EXPECT_EQ(view.asks.back().message, "Do you really want to delete:");
    EXPECT_EQ(view.asks.back().text, a);
    EXPECT_EQ(view.asks.back().button2, "Delete");

    // Button 1, labelled Delete, removes the file, its tree item and its node.
    view.ask_answers = {{1, ""}};
    handle_event(app, ui_event("mn_library_delete", UiEvent::Menu));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(names(), std::vector<std::string>{"b.mp3"});
    EXPECT_EQ(app.library.nodes.size(), 1u);
    EXPECT_EQ(app.library.selected, nullptr);
    // Only b.mp3 is left: 500 frames make 208,500 bytes, shown as 0 Mb, and 13 s.
    EXPECT_EQ(view.texts["lb_library"], "Files: 1   Size: 0 Mb   Length: 0:00:13");
}

// The scan shares the pump with everything else: while a large tree is being scanned, a
// server ping is answered and the player goes on to the next track.
TEST_F(LibraryTest, APingAndTheNextTrackAreServedWhileALargeTreeScans) {
    // 20 × 150 = 3000 songs, enough that the scan outlasts several pump runs.
    one_frame_songs(20, 150);
    SocketPeer server;
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    // The program's end of the socket pair stands as the logged-in server connection.
    app.nap.socket = server.program_fd();
    FakePlugin plugin(app);
    add_entry(app, song("one.mp3", 10), 260);
    add_entry(app, song("two.mp3", 10), 260);
    // Track 1 starts playing, and the plugin reports it as playing.
    play_track(app, 1);
    plugin.report(mv_state_playing);

    view.texts["tx_library_path"] = (music.path / "").string();
    handle_event(app, ui_event("bt_library_scan"));
    // The ping is queued before the pump runs, so one pump run must both answer it and go on
    // scanning.
    server.send_frame(751, "bob");
    plugin.report(mv_state_stopped); // the song came to its end
    pump(app);
    EXPECT_TRUE(app.library.scanning());
    // The ping is answered with type 752 and the same payload.
    EXPECT_EQ(server.frames(), (std::vector<Frame>{{752, "bob"}}));
    // The stopped report moved the player on to track 2 in that same pump run.
    EXPECT_EQ(app.playlist.current, 2);

    for (int runs = 0; app.library.scanning() && runs < 1000; ++runs)
        pump(app);
    // 3000 scanned songs plus one.mp3 and two.mp3, which song() also wrote into the music folder,
    // make 3002 nodes.
    EXPECT_EQ(app.library.nodes.size(), 3002u);
    EXPECT_EQ(view.texts["lb_library"].rfind("Files: 3,002 ", 0), 0u);
}
