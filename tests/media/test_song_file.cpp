// A song opened for its facts reads like any stream over the file, its cached head included:
// the same bytes for every seek and read, across the head's end and at the file's end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "media/regular_file.h"
#include "support/fixture.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Seeks, then reads up to n bytes and returns them followed by "@" and the position after the
// read, so the bytes, a short read and the final offset are all compared. A failed seek returns a
// marker string instead, so both streams must fail on the same steps.
std::string read_at(std::FILE* f, long offset, int whence, std::size_t n) {
    if (fseeko(f, offset, whence) != 0) return "seek failed";
    std::string out(n, '\0');
    // fread returns fewer than n bytes at the end of the file, and the resize keeps only those.
    out.resize(std::fread(out.data(), 1, n, f));
    return out + "@" + std::to_string(ftello(f));
}

} // namespace

TEST(SongFile, ReadsAndSeeksLikeAPlainStream) {
    TempDir dir;
    // The sizes cover an empty file, a file under 16384 bytes, one of exactly 16384 and one past
    // it; the 16380 step reads across offset 16384 where the file is long enough.
    for (std::size_t size : {0u, 100u, 16384u, 40000u}) {
        SCOPED_TRACE(size);
        const std::string path = dir.str() + "/song" + std::to_string(size) + ".mp3";
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 7 % 251);
        std::ofstream(path, std::ios::binary) << bytes;
        std::FILE* plain = open_regular(path);
        std::FILE* song = open_song(path);
        ASSERT_TRUE(plain && song);
        // Steps run in order from the position the previous step left. They include reads past the
        // end, a seek 5 bytes beyond the end, a negative absolute offset that must fail, and a
        // read of 50000 bytes, which is longer than any of the files.
        const struct {
            long offset;
            int whence;
            std::size_t n;
        } steps[] = {
            {0, SEEK_SET, 10},      {0, SEEK_CUR, 5000},  {-128, SEEK_END, 128},
            {16380, SEEK_SET, 10},  {-3, SEEK_CUR, 9000}, {30000, SEEK_SET, 20000},
            {0, SEEK_SET, 1},       {5, SEEK_END, 4},     {-1, SEEK_SET, 1},
            {100000, SEEK_SET, 10}, {0, SEEK_SET, 50000},
        };
        // The same step runs on both streams, and the message names the step that differed.
        for (const auto& s : steps)
            EXPECT_EQ(read_at(song, s.offset, s.whence, s.n),
                      read_at(plain, s.offset, s.whence, s.n))
                << s.offset << " " << s.whence << " " << s.n;
        std::fclose(plain);
        std::fclose(song);
    }
}

TEST(SongFile, OnlyRegularFilesOpen) {
    TempDir dir;
    const std::string fifo = dir.str() + "/pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(open_song(fifo), nullptr); // would hang a scan
    EXPECT_EQ(open_song(dir.str()), nullptr);
    EXPECT_EQ(open_song(dir.str() + "/missing.mp3"), nullptr);
}
