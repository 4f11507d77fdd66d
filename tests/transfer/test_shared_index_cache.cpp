// The cache file's reader: its own writing comes back whole; anything else gives nothing.
#include <gtest/gtest.h>

#include "transfer/shared_index_cache.h"

namespace quavern {
namespace {

// The second record covers a zero size and a negative mtime_ns, so sign handling is tested along
// with a realistic record.
std::vector<SharedFile> two_files() {
    SharedFile a;
    a.path = "/home/u/.ph/quavern/out/Artist/01 - Song.mp3";
    a.size = 4'000'417;
    a.mtime_ns = 1'700'000'000'123'456'789;
    a.md5 = "0123456789abcdef0123456789abcdef";
    a.bitrate = 128, a.frequency = 44100, a.seconds = 250;
    SharedFile b;
    b.path = "/x";
    b.size = 0;
    b.mtime_ns = -5; // before the epoch
    b.md5 = "d41d8cd98f00b204e9800998ecf8427e";
    return {a, b};
}

TEST(SharedIndexCache, WhatIsWrittenReadsBackAndACutAtAnyByteReadsAsNothing) {
    const std::string bytes = build_share_cache(two_files());
    const auto written = two_files();
    auto back = parse_share_cache(bytes);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const SharedFile &w = written[i], &r = back[i];
        EXPECT_EQ(r.path, w.path);
        EXPECT_EQ(r.size, w.size);
        EXPECT_EQ(r.mtime_ns, w.mtime_ns);
        EXPECT_EQ(r.md5, w.md5);
        EXPECT_EQ(r.bitrate, w.bitrate);
        EXPECT_EQ(r.frequency, w.frequency);
        EXPECT_EQ(r.seconds, w.seconds);
    }
    // mtime is mtime_ns in whole seconds, rounded down: 1'700'000'000'123'456'789 ns gives
    // 1'700'000'000, and -5 ns gives -1, not 0.
    EXPECT_EQ(back[0].mtime, 1'700'000'000);
    EXPECT_EQ(back[1].mtime, -1);
    // Every proper prefix, and the whole cache with one extra byte, reads as empty. The reader
    // returns all records or none.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_TRUE(parse_share_cache(bytes.substr(0, cut)).empty()) << cut;
    EXPECT_TRUE(parse_share_cache(bytes + "x").empty());
}

TEST(SharedIndexCache, ForeignOrDamagedContentReadsAsNothing) {
    const std::string good = build_share_cache(two_files());
    const std::size_t path0 = 16; // magic, version, count, first path length
    // with() overwrites bytes in place, keeping the length, so only the content at that offset
    // changes.
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // The checksum offset is the start of the first path, plus its length, plus the 16 bytes the
    // test places between the path and the checksum.
    const std::size_t md5_at = path0 + two_files()[0].path.size() + 16;
    const std::pair<const char*, std::string> cases[] = {
        {"magic", with(0, "QVSX")},
        {"version", with(4, std::string("\x02\0\0\0", 4))},
        {"count larger than the bytes", with(8, std::string("\xff\xff\xff\x0f", 4))},
        {"count smaller", with(8, std::string("\x01\0\0\0", 4))},
        {"path length 0", with(12, std::string(4, '\0'))},
        {"relative path", with(path0, "h")},
        {"NUL in the path", with(path0 + 3, std::string(1, '\0'))},
        {"upper-case checksum", with(md5_at, "A")},
        {"negative size", with(path0 + two_files()[0].path.size() + 7, "\x80")},
        {"trailer", with(good.size() - 4, "END?")},
        {"empty", ""},
    };
    // Each damaged variant must give an empty list, never the records before the damage.
    for (const auto& [what, bytes] : cases)
        EXPECT_TRUE(parse_share_cache(bytes).empty()) << what;
    // Records the reader would refuse are never written.
    auto files = two_files();
    // A record with a short checksum is left out by build_share_cache itself, so only the other
    // record reads back.
    files[1].md5 = "short";
    EXPECT_EQ(parse_share_cache(build_share_cache(files)).size(), 1u);
}

} // namespace
} // namespace quavern
