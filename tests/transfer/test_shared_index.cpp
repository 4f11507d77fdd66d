// The shared index built from a real folder: what is shared under which name, what is read,
// and what the cache spares a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "media/mpeg_facts.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"
#include "transfer/shared_index.h"
#include "transfer/shared_index_cache.h"
#include "transfer/shared_scan.h"

namespace quavern {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;
using test::TempDir;
using test::write_bytes;

// The MD5 coreutils gives for the first `bytes` bytes of a file.
std::string md5sum_of_head(const std::string& path, std::size_t bytes) {
    // The command runs through a shell, pipes the file's head into md5sum, and reads the first 32
    // characters of its output, which is the hex digest.
    std::string command = "head -c " + std::to_string(bytes) + " '" + path + "' | md5sum";
    std::FILE* p = popen(command.c_str(), "r");
    char out[33] = {};
    // The buffer is zeroed and holds 33 bytes, so the digest stays NUL-terminated. If popen fails
    // or the read is short, an empty string is returned and the comparison fails instead of
    // crashing.
    if (!p || std::fread(out, 1, 32, p) != 32) out[0] = 0;
    if (p) pclose(p);
    return out;
}

// The fixture replaces the MPEG hook with a wrapper that records each path and then calls the real
// mpeg_facts. Tests can therefore count which files the index actually read, without changing what
// it learns.
struct SharedIndex : ::testing::Test, AppFixture {
    std::string folder = (home.path / ".ph" / "quavern" / "out").string();
    std::string cache = (home.path / ".ph" / "quavern" / share_cache_name).string();
    std::vector<std::string> read_paths; // every file the index read, through the MPEG hook

    SharedIndex() {
        app.settings.share_enabled = 1;
        set_field(app.settings.outgoing_path, folder + "/");
        app.hooks.mpeg_facts = [this](const std::string& path, std::string_view head,
                                      long long size) {
            read_paths.push_back(path);
            return mpeg_facts(path, head, size);
        };
    }
    void index() {
        start_share_index(app);
        // The loop is capped at 10000 steps and then asserts that indexing ended, so a scan that
        // never finishes fails instead of hanging.
        for (int i = 0; i < 10000 && app.share.indexing(); ++i)
            share_step(app);
        ASSERT_FALSE(app.share.indexing());
    }
    const SharedFile* shared(const std::string& relative) {
        std::string name = "C:\\Shared\\" + relative;
        return find_shared(app.share, name);
    }
};

// The folder mixes files that must be shared with ones that must not: hidden names, a name with
// quotes, a FIFO, links leading outside the folder, and a directory link back to its own parent.
TEST_F(SharedIndex, SharesRegularFilesInsideTheFolderUnderTheirNames) {
    fs::create_directories(folder + "/Artist/Album");
    fs::create_directories(folder + "/.hidden");
    test::Mp3Options mono;
    mono.mono = true, mono.bitrate = 64, mono.sample_rate = 22050;
    test::make_mp3(folder + "/Artist/Album", "01 - Song.mp3", 2.0);
    test::make_mp3(folder, "mono.mp3", 3.0, mono);
    write_bytes(folder + "/notes.txt", "abc");
    write_bytes(folder + "/.secret", "hidden");
    write_bytes(folder + "/.hidden/x.mp3", "hidden");
    write_bytes(folder + "/say \"hi\".txt", "no quotes in names"); // cannot be named on the wire
    ASSERT_EQ(mkfifo((folder + "/pipe.mp3").c_str(), 0600), 0);    // would hang a reader
    TempDir outside;
    write_bytes(outside.str() + "/private.txt", "not shared");
    fs::create_symlink(outside.str() + "/private.txt", folder + "/link-out.txt");
    fs::create_directory_symlink(outside.path, folder + "/dir-out");
    fs::create_symlink(folder + "/notes.txt", folder + "/link-in.txt");
    fs::create_directory_symlink(folder + "/Artist", folder + "/Artist/loop"); // back up

    index();

    // Only four names survive: the two MP3s, notes.txt and the inside link. Sizes come from the
    // files themselves.
    std::map<std::string, long long> names;
    for (const SharedFile& f : app.share.files)
        names[f.name] = f.size;
    EXPECT_EQ(names, (std::map<std::string, long long>{
                         {"C:\\Shared\\Artist\\Album\\01 - Song.mp3",
                          (long long)fs::file_size(folder + "/Artist/Album/01 - Song.mp3")},
                         {"C:\\Shared\\link-in.txt", 3},
                         {"C:\\Shared\\mono.mp3", (long long)fs::file_size(folder + "/mono.mp3")},
                         {"C:\\Shared\\notes.txt", 3}}));

    const SharedFile* song = shared("Artist\\Album\\01 - Song.mp3");
    ASSERT_NE(song, nullptr);
    // The path is built on fs::canonical(folder), so links in the folder's own path are resolved.
    EXPECT_EQ(song->path, fs::canonical(folder).string() + "/Artist/Album/01 - Song.mp3");
    EXPECT_EQ(song->bitrate, 128);
    EXPECT_EQ(song->frequency, 44100);
    // The first MP3 uses default Mp3Options, which give 128 and 44100 here. Its seconds come from
    // the 2.0 duration.
    EXPECT_EQ(song->seconds, 2);
    const SharedFile* m = shared("mono.mp3");
    EXPECT_EQ(m->bitrate, 64);
    EXPECT_EQ(m->frequency, 22050);
    EXPECT_EQ(m->seconds, 3);
    const SharedFile* notes = shared("notes.txt");
    EXPECT_EQ(notes->md5, "900150983cd24fb0d6963f7d28e17f72"); // MD5("abc")
    // A file that is not MPEG keeps zero bitrate, frequency and length.
    EXPECT_EQ(notes->bitrate + notes->frequency + notes->seconds, 0);
    // A link inside the folder is shared by its own name, read from where it really is.
    EXPECT_EQ(shared("link-in.txt")->path, notes->path);
    // Indexing alone does not change the information line. The shared count only grows as files
    // are announced after a login.
    EXPECT_EQ(view.texts["lb_info"], "Offline (?) Sharing 0 files.");
}

// The file runs 5000 bytes past the checksum limit. Every seventh byte varies so that the content
// is not uniform.
TEST_F(SharedIndex, ChecksumCoversTheFirst299008BytesOnly) {
    std::string big(299008 + 5000, 'a');
    for (std::size_t i = 0; i < big.size(); i += 7)
        big[i] = char('a' + i % 26);
    write_bytes(folder + "/big.bin", big);
    std::string longer = big;
    longer[299008 + 10] ^= 1; // past the checksum's end: same checksum
    write_bytes(folder + "/same-head.bin", longer);
    index();
    // coreutils computes the expected digest over the same 299008-byte head.
    EXPECT_EQ(shared("big.bin")->md5, md5sum_of_head(folder + "/big.bin", 299008));
    EXPECT_EQ(shared("same-head.bin")->md5, shared("big.bin")->md5);
    // The recorded size is the whole file, not just the checksummed head.
    EXPECT_EQ(shared("big.bin")->size, (long long)big.size());
}

// There are 50 more files than one step takes. start_share_index already performs the first step,
// and the second step finishes the index.
TEST_F(SharedIndex, EachPumpStepTakesABoundedPieceAndShowsProgress) {
    for (int i = 0; i < share_entries_per_step + 50; ++i)
        write_bytes(folder + "/f" + std::to_string(i), "x");
    start_share_index(app);
    ASSERT_TRUE(app.share.indexing());
    EXPECT_LE(app.share.scan->files.size(), std::size_t(share_entries_per_step));
    // The progress text shows how many files the scan has found so far.
    EXPECT_EQ(view.texts["lb_info"],
              "Indexing shared files: " + std::to_string(app.share.scan->files.size()));
    EXPECT_TRUE(app.share.files.empty()); // the new index is used once complete
    share_step(app);
    EXPECT_FALSE(app.share.indexing());
    EXPECT_EQ(app.share.files.size(), std::size_t(share_entries_per_step + 50));
}

// The first index reads all four names, the link included.
TEST_F(SharedIndex, RestartOverAnUnchangedFolderReadsNothingAgain) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write_bytes(folder + "/" + name, name);
    fs::create_symlink(folder + "/a.txt", folder + "/link.txt"); // one cache entry, two names
    index();
    ASSERT_EQ(read_paths.size(), 4u);
    struct stat st;
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    // The cache file is written readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto before = app.share.files;

    // Each case is a fresh start of the program over the folder and the cache file.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::size_t reads;
    };
    const Case cases[] = {
        {"unchanged", [] {}, 0},
        {"one file rewritten", [&] { write_bytes(folder + "/b.txt", "B!"); }, 1},
        {"cache cut", [&] { fs::resize_file(cache, fs::file_size(cache) - 1); }, 4},
        {"foreign cache", [&] { write_bytes(cache, "not a cache at all"); }, 4},
    };
    // Each case builds a new App with the same home and settings and a new view, reusing the
    // recording hook so read_paths counts only the restart's reads. The cases run in order: b.txt
    // keeps "B!" after the second case, which is why every case that reads expects that checksum.
    for (const Case& c : cases) {
        c.change();
        test::RecordingView v2;
        App restarted(v2, clock);
        restarted.home_dir = app.home_dir;
        restarted.settings = app.settings;
        read_paths.clear();
        restarted.hooks.mpeg_facts = app.hooks.mpeg_facts;
        start_share_index(restarted);
        while (restarted.share.indexing())
            share_step(restarted);
        // An unchanged folder reads nothing. One rewritten file is read alone. A cut or foreign
        // cache is discarded whole, and all four names are read again.
        EXPECT_EQ(read_paths.size(), c.reads) << c.what;
        ASSERT_EQ(restarted.share.files.size(), 4u) << c.what;
        EXPECT_EQ(find_shared(restarted.share, "C:\\Shared\\link.txt")->md5,
                  find_shared(restarted.share, "C:\\Shared\\a.txt")->md5)
            << c.what;
        EXPECT_EQ(find_shared(restarted.share, "C:\\Shared\\b.txt")->md5,
                  c.reads == 0 ? std::string("ce506ace22f28ac2bc4f933d4cf989fd")  // MD5("b.txt")
                               : std::string("45fcc2279dae84253f68a8ef6706808e")) // MD5("B!")
            << c.what;
    }
}

// Turning sharing off empties the index inside start_share_index itself, with no steps.
TEST_F(SharedIndex, SharingOffEmptiesTheIndex) {
    write_bytes(folder + "/a.txt", "a");
    index();
    ASSERT_EQ(app.share.files.size(), 1u);
    app.settings.share_enabled = 0;
    start_share_index(app);
    EXPECT_FALSE(app.share.indexing());
    EXPECT_TRUE(app.share.files.empty());
    EXPECT_EQ(find_shared(app.share, "C:\\Shared\\a.txt"), nullptr);
}

// A missing folder yields an empty index, not a failure.
TEST_F(SharedIndex, AMissingFolderSharesNothing) {
    set_field(app.settings.outgoing_path, folder + "/gone/");
    index();
    EXPECT_TRUE(app.share.files.empty());
}

} // namespace
} // namespace quavern
