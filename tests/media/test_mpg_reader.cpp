/*
 * Checks the MPEG frame reader and the ID3 tag reader by writing hand-built or encoder-made bytes
 * to a temporary file and reading them back. read_first and tags_of do the file set-up, so each
 * test only states bytes and expected fields. Length depends on MpgInfo::file_size, which has to
 * be set before the read. read_mpg_frame leaves the stream after the frame it returned, so the
 * next call reads the following frame. read_id3_tags, when given a stream, rewinds it so the frame
 * reader can start from the top.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "media/mpeg_facts.h"
#include "media/mpg_reader.h"
#include "support/fixture.h"
#include "support/mp3_fixtures.h"

using namespace quavern;
using namespace quavern::test;

namespace {

struct Read {
    MpgInfo info;
    // result starts at -9, a value that none of the checks expect, so a result that was never set
    // cannot pass for 0 or 2.
    int result = -9;
    long position_after = 0;
};

// Reads the first frame of bytes written to a file, with file_size = size (or the real size).
Read read_first(const std::string& bytes, std::int64_t size = -1) {
    TempDir dir;
    std::string path = dir.str() + "/f.mp3";
    write_bytes(path, bytes);
    Read r;
    // With the default of -1 the real byte count is used. Passing 0 covers the case where no size
    // is known, and a larger value stands for a file longer than the bytes written.
    r.info.file_size = size < 0 ? std::int64_t(bytes.size()) : size;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    r.result = read_mpg_frame(r.info, in);
    // Records how far the reader moved the stream. After a good frame at offset 0 this equals the
    // frame size, as the header table test checks.
    r.position_after = std::ftell(in);
    std::fclose(in);
    return r;
}

// result is 1 for an ID3v1 tag, 2 for ID3v2, 3 for both, 0 for none and -1 when the file cannot be
// read, as the tag tests below expect.
struct Tags {
    int result;
    std::string artist, title;
};

Tags tags_of(const std::string& bytes) {
    TempDir dir;
    std::string path = dir.str() + "/t.mp3";
    write_bytes(path, bytes);
    Tags t{};
    // With a null stream the reader works from the path alone.
    t.result = read_id3_tags(path, nullptr, t.artist, t.title);
    return t;
}

// Zero-fills or cuts the bytes to an exact size, so a length derived from file_size has a known
// value. For example, four 417-byte frames padded to 4,000,417 bytes.
std::string padded(std::string bytes, std::size_t size) {
    bytes.resize(size, '\0');
    return bytes;
}

} // namespace

// Expected sizes follow the standard slot rule, with fractions dropped. MPEG-1 Layer III 128
// kbit/s at 44.1 kHz gives 144 * 128000 / 44100 = 417.96, so 417 bytes, and padding adds one byte
// for 418. MPEG-2 Layer III 64 kbit/s at 22.05 kHz gives 72 * 64000 / 22050 = 208. Version 25 is
// reported as version 2 with mpeg25 set to 2.
TEST(MpgReader, HeaderTablesAcrossVersionsLayersAndModes) {
    struct Case {
        FrameShape shape;
        int version, mpeg25, frame_size;
    };
    const Case cases[] = {
        {{1, 3, 128, 44100, 'J'}, 1, 1, 417},
        {{1, 3, 128, 44100, 'J', true}, 1, 1, 418},
        {{1, 3, 320, 48000, 'S'}, 1, 1, 960},
        {{1, 2, 384, 32000, 'D'}, 1, 1, 1728},
        {{1, 1, 448, 32000, 'M', true}, 1, 1, 676},
        {{2, 3, 64, 22050, 'M'}, 2, 1, 208},
        {{2, 3, 160, 24000, 'J'}, 2, 1, 480},
        {{2, 2, 160, 16000, 'S'}, 2, 1, 1440},
        {{2, 1, 256, 22050, 'S'}, 2, 1, 556},
        {{25, 3, 32, 11025, 'M'}, 2, 2, 208},
        {{25, 3, 8, 8000, 'J'}, 2, 2, 72},
        {{25, 2, 160, 8000, 'S', true}, 2, 2, 2881},
        // Layer I frames are whole 4-byte slots: 32 bytes here, not 48 * 32000 / 44100 = 34.
        {{1, 1, 32, 44100, 'S'}, 1, 1, 32},
        {{1, 1, 32, 44100, 'S', true}, 1, 1, 36},
    };
    for (const Case& c : cases) {
        // Labels any failure with the shape, since the table rows have no names.
        SCOPED_TRACE(testing::Message() << c.shape.version << "L" << c.shape.layer << " "
                                        << c.shape.bitrate << " " << c.shape.sample_rate);
        // Three frames are written, but only the first is read. The ones after it just give the
        // reader a real stream to stand on.
        Read r = read_first(mpeg_frames(c.shape, 3));
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.info.version, c.version);
        EXPECT_EQ(r.info.mpeg25, c.mpeg25);
        EXPECT_EQ(r.info.layer, c.shape.layer);
        EXPECT_EQ(r.info.bitrate, c.shape.bitrate);
        EXPECT_EQ(r.info.frequency, c.shape.sample_rate);
        EXPECT_EQ(r.info.mode, c.shape.mode);
        EXPECT_EQ(r.info.frame_size, c.frame_size);
        EXPECT_EQ(r.info.changed, 1);
        EXPECT_EQ(r.info.vbr, 0);
        // The stream must end exactly after the first frame, because there is nothing before it.
        EXPECT_EQ(r.position_after, c.frame_size);
    }
}

TEST(MpgReader, ConstantBitRateLengthFromFileSize) {
    FrameShape shape{1, 3, 128, 44100, 'J'};
    // Only four real frames, but file_size is 4,000,417. The length comes from the size: 4000417 *
    // 8 / 128 = 250,026.1, kept as 250,026 ms, since bits over kbit/s gives milliseconds.
    Read r = read_first(padded(mpeg_frames(shape, 4), 4000417));
    EXPECT_EQ(r.info.length_ms, 250026);
    EXPECT_EQ(r.info.frame_size, 417);
    EXPECT_EQ(r.info.data_start, 0);
    EXPECT_EQ(r.info.position_ms, 0);

    // Nothing supplied: no length.
    Read unknown = read_first(mpeg_frames(shape, 2), 0);
    // An unknown size still reads the frame successfully; only the length stays 0.
    EXPECT_EQ(unknown.result, 0);
    EXPECT_EQ(unknown.info.length_ms, 0);
}

TEST(MpgReader, LengthsPastTheThirtyTwoBitRangeStayRight) {
    // A sparse 3 GiB file: bytes * 8 overflows 32 bits many times over.
    TempDir dir;
    std::string path = dir.str() + "/big.mp3";
    write_bytes(path, mpeg_frames({1, 3, 128, 44100, 'J'}, 2));
    // 3 GiB is 3,221,225,472 bytes. Times 8 that is about 2.6e10 bits, and the expected length is
    // 201,326,592 ms.
    const std::int64_t size = 3LL << 30;
    // Extends the file without writing data, so the test does not need 3 GiB of disk.
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
    MpgInfo info;
    info.file_size = size;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(read_mpg_frame(info, in), 0);
    std::fclose(in);
    EXPECT_EQ(info.length_ms, size * 8 / 128);
}

TEST(MpgReader, XingHeaderGivesLengthAndAverageRate) {
    FrameShape shape{1, 3, 128, 44100, 'J'};
    // A Xing header with all four flags (0xF), 1,000 frames, 418,000 bytes and scale 60, followed
    // by plain frames, padded to the byte count it claims.
    std::string bytes =
        padded(xing_frame(shape, 0xF, 1000, 418000, 60) + mpeg_frames(shape, 3), 418000);
    Read r = read_first(bytes);
    EXPECT_EQ(r.info.vbr, 1);
    // 1,000 frames * 1,152 samples / 44,100 Hz = 26.122 s, so 26,122 ms.
    EXPECT_EQ(r.info.length_ms, 26122);
    // Average rate is bytes over time: 418000 * 8 / 26122 = 128 kbit/s after truncation.
    EXPECT_EQ(r.info.vbr_bitrate, 418000 * 8 / 26122);
    EXPECT_EQ(r.info.xing_frames, 1000u);
    EXPECT_EQ(r.info.xing_bytes, 418000u);
    EXPECT_EQ(r.info.xing_scale, 60u);
    EXPECT_EQ(r.info.xing_toc[99], 99);
    // For a VBR file, the rate to show is the averaged one, not the first frame's header rate.
    EXPECT_EQ(shown_bitrate(r.info), r.info.vbr_bitrate);

    // Mono MPEG-2 puts the header 9 bytes into the payload, after a CRC here.
    FrameShape lsf{2, 3, 64, 22050, 'M', false, true};
    Read mono = read_first(padded(xing_frame(lsf, 1, 500), 100000));
    EXPECT_EQ(mono.info.vbr, 1);
    // The payload starts after the 4-byte header and the 2-byte CRC.
    EXPECT_EQ(mono.info.payload, 6);
    // An MPEG-2 Layer III frame holds 576 samples (72 * 8), so 500 frames at 22,050 Hz give 13,061
    // ms.
    EXPECT_EQ(mono.info.length_ms, std::int64_t(72 * 500 * 8000.0 / 22050));
}

TEST(MpgReader, XingWithoutFrameCountGivesNoLengthAndNoDivision) {
    FrameShape shape{1, 3, 128, 44100, 'J'};
    // Flags 0 (nothing), 2 (bytes only) and 1 (frames present but a count of 0). The header is
    // still recognised, but with no usable frame count there is no length and no average rate to
    // divide out.
    for (std::uint32_t flags : {0u, 2u, 1u}) {
        Read r = read_first(padded(xing_frame(shape, flags, 0, 1234), 50000));
        EXPECT_EQ(r.info.vbr, 1) << flags;
        EXPECT_EQ(r.info.length_ms, 0) << flags;
        EXPECT_EQ(r.info.vbr_bitrate, 0) << flags;
    }
}

TEST(MpgReader, SkipsJunkAndFalseSyncs) {
    FrameShape shape{1, 3, 128, 44100, 'S'};
    std::string frame = mpeg_frames(shape, 2);
    struct Case {
        const char* name;
        std::string prefix;
    };
    // Each prefix looks like the start of a frame but must be rejected: a reserved or invalid
    // header field, runs of sync bytes, or a third byte of 0xFF. The real frame must then be found
    // exactly where the prefix ends.
    const Case cases[] = {
        {"text", "hello world"},
        {"layer bits 00", "\xFF\xE1"},
        {"free format", "\xFF\xFB\x00\x00"},
        {"bit rate 15", "\xFF\xFB\xF0\x00"},
        {"sample rate 3", "\xFF\xFB\x9C\x00"},
        {"0xFF runs", "\xFF\xFF\xFF\x01"},
        {"bad byte 2 that is 0xFF", std::string("\xFF\xFB\xFF\xE0", 4)},
    };
    for (const Case& c : cases) {
        Read r = read_first(c.prefix + frame);
        EXPECT_NE(r.result, 2) << c.name;
        EXPECT_EQ(r.info.frame_offset, std::int64_t(c.prefix.size())) << c.name;
        EXPECT_EQ(r.info.mode, 'S') << c.name;
        // file_size includes the prefix, yet the expected length uses only the frame bytes. This
        // shows that length is measured from frame_offset: 834 * 8 / 128 = 52 ms.
        EXPECT_EQ(r.info.length_ms, (std::int64_t(frame.size()) * 8) / 128) << c.name;
    }
    // A header of another kind hidden in the junk is taken at face value.
    Read fooled = read_first("\xFF\xF3\x40\xC0" + frame);
    EXPECT_EQ(fooled.info.frame_offset, 0);
    EXPECT_EQ(fooled.info.version, 2);
}

TEST(MpgReader, CutShortOrMissingFramesEndWithTwo) {
    std::string frame = mpeg_frame({1, 3, 128, 44100, 'J'});
    struct Case {
        const char* name;
        std::string bytes;
        long position_after;
    };
    // Every case fails with 2. The expected positions show that a file with no usable header is
    // read to its end (500, 417), while data ending inside a header or frame leaves the stream at
    // 0 here.
    const Case cases[] = {
        {"empty", "", 0},
        {"no sync", std::string(500, 'x'), 500},
        {"one byte", "\xFF", 0},
        {"two bytes", "\xFF\xFB", 0},
        {"three bytes", "\xFF\xFB\x90", 0},
        {"half a frame", frame.substr(0, 200), 0},
        {"only free format", mpeg_frames({1, 3, 128, 44100, 'J'}, 1).replace(2, 1, "\x00", 1), 417},
    };
    for (const Case& c : cases) {
        Read r = read_first(c.bytes);
        EXPECT_EQ(r.result, 2) << c.name;
        EXPECT_EQ(r.position_after, c.position_after) << c.name;
        EXPECT_EQ(r.info.length_ms, 0) << c.name;
    }
}

TEST(MpgReader, FramesAfterAnId3v2TagCountFromTheFrame) {
    // 10 header bytes, plus a 15-byte TIT2 frame (10-byte frame header, encoding byte and four
    // letters), plus 2,023 padding bytes, make exactly 2,048.
    std::string tag = id3v2_tag({{"TIT2", "Song"}}, 3, 2048 - 10 - 15);
    ASSERT_EQ(tag.size(), 2048u);
    std::string bytes = padded(tag + mpeg_frames({1, 3, 128, 44100, 'J'}, 3), 2048 + 128000);
    Read r = read_first(bytes);
    EXPECT_EQ(r.info.frame_offset, 2048);
    // The length counts only from the frame: 128000 * 8 / 128 = 8,000 ms. The 2,048 tag bytes are
    // left out.
    EXPECT_EQ(r.info.length_ms, 8000);
}

TEST(MpgReader, CrcIsReadWhenProtected) {
    FrameShape shape{1, 2, 192, 48000, 'J', false, true};
    std::string frame = mpeg_frame(shape);
    // Bytes 4 and 5 follow the header and hold the CRC when the frame is protected.
    frame[4] = '\x12', frame[5] = '\x34';
    Read r = read_first(frame);
    // A protection bit of 0 is the MPEG way of saying a CRC follows.
    EXPECT_EQ(r.info.protection, 0);
    EXPECT_EQ(r.info.crc, 0x1234);
    EXPECT_EQ(r.info.payload, 6);
    EXPECT_EQ(r.info.payload_size, r.info.frame_size - 6);
}

TEST(MpgReader, EncodedFilesFromLame) {
    TempDir dir;
    struct Case {
        const char* name;
        Mp3Options options;
        int version, mpeg25;
        char mode;
        int vbr;
    };
    Mp3Options mono;
    mono.mono = true;
    Mp3Options mpeg2;
    mpeg2.sample_rate = 22050, mpeg2.bitrate = 64;
    Mp3Options mpeg25;
    mpeg25.sample_rate = 11025, mpeg25.bitrate = 32, mpeg25.mono = true;
    Mp3Options vbr;
    vbr.vbr = true, vbr.bitrate = 4;
    Mp3Options bare;
    bare.info_tag = false;
    // 22,050 Hz makes an MPEG-2 stream and 11,025 Hz an MPEG 2.5 stream, which the reader reports
    // as version 2 with mpeg25 set to 2. The bare file has no encoder info frame.
    const Case cases[] = {
        {"cbr.mp3", {}, 1, 1, 'J', 0},      {"mono.mp3", mono, 1, 1, 'M', 0},
        {"mpeg2.mp3", mpeg2, 2, 1, 'J', 0}, {"mpeg25.mp3", mpeg25, 2, 2, 'M', 0},
        {"vbr.mp3", vbr, 1, 1, 'J', 1},     {"bare.mp3", bare, 1, 1, 'J', 0},
    };
    for (const Case& c : cases) {
        std::string path = make_mp3(dir.str(), c.name, 3.0, c.options);
        MpgInfo info;
        info.file_size = std::int64_t(std::filesystem::file_size(path));
        std::FILE* in = std::fopen(path.c_str(), "rb");
        EXPECT_EQ(read_mpg_frame(info, in), 0) << c.name;
        std::fclose(in);
        EXPECT_EQ(info.version, c.version) << c.name;
        EXPECT_EQ(info.mpeg25, c.mpeg25) << c.name;
        EXPECT_EQ(info.layer, 3) << c.name;
        EXPECT_EQ(info.mode, c.mode) << c.name;
        EXPECT_EQ(info.frequency, c.options.sample_rate) << c.name;
        EXPECT_EQ(info.vbr, c.vbr) << c.name;
        // The encoder adds padding frames, so three seconds of audio only has to land within a
        // quarter second.
        EXPECT_NEAR(double(info.length_ms), 3000.0, 250.0) << c.name;
        EXPECT_EQ(shown_bitrate(info) > 0, true) << c.name;
        // A CBR file must report the encoder's chosen rate in its header. A VBR file must report
        // the averaged rate, which is also what is shown.
        EXPECT_EQ(c.vbr ? info.vbr_bitrate : info.bitrate,
                  c.vbr ? shown_bitrate(info) : c.options.bitrate)
            << c.name;
    }
}

TEST(Id3Tags, LameTagsOfEachKind) {
    TempDir dir;
    Mp3Options both;
    both.title = "A Title", both.artist = "The Artist";
    Mp3Options v2 = both;
    v2.id3v2_only = true;
    Mp3Options v1 = both;
    v1.id3v1_only = true;
    struct Case {
        const char* name;
        Mp3Options options;
        int result;
    };
    // The expected results follow the tag bits: both tags give 3, ID3v2 alone 2, ID3v1 alone 1,
    // none 0.
    for (const Case& c : {Case{"both.mp3", both, 3}, Case{"v2.mp3", v2, 2}, Case{"v1.mp3", v1, 1},
                          Case{"none.mp3", {}, 0}}) {
        std::string path = make_mp3(dir.str(), c.name, 0.5, c.options);
        std::string artist, title;
        EXPECT_EQ(read_id3_tags(path, nullptr, artist, title), c.result) << c.name;
        EXPECT_EQ(artist, c.options.artist) << c.name;
        EXPECT_EQ(title, c.options.title) << c.name;
    }
}

TEST(Id3Tags, HandBuiltTags) {
    std::string audio = mpeg_frames({1, 3, 128, 44100, 'J'}, 2);
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        std::string artist, title;
    };
    std::string thirty(30, 'x');
    // An ID3v2.3 frame whose size is a plain 32-bit number rather than synchsafe. The reader has
    // to jump its 2,000 bytes to reach the TIT2 frame after it.
    std::string big_frame = "TXXX" + be32(2000) + std::string(2, '\0') + std::string(2000, 'z');
    std::string tail_v2 = id3v2_tag({{"TIT2", "Late"}});
    std::string with_ext = tail_v2;
    // 0x40 in the flags byte marks an extended header. A 6-byte one (its size, then six zeros) is
    // inserted after the 10-byte tag header. The tag size is then rewritten, because it excludes
    // those first 10 bytes.
    with_ext[5] = 0x40;
    with_ext.insert(10, be32(6) + std::string(6, '\0'));
    with_ext.replace(6, 4, synchsafe(std::uint32_t(with_ext.size() - 10)));
    // The largest synchsafe tag size, holding a frame that claims nearly 2^32 bytes. Adding that
    // to any offset would pass the 32-bit range, and the case expects the tag counted with no text
    // taken from it.
    std::string huge = std::string("ID3\x03\x00\x00", 6) + synchsafe(0x0FFFFFFF) + "TIT2" +
                       be32(0xFFFFFFF0u) + std::string(2, '\0') + "tail";
    // The tag claims 5,000,000 bytes in a file of a few dozen. The frame that does fit is still
    // read.
    std::string oversize = std::string("ID3\x03\x00\x00", 6) + synchsafe(5000000) + "TPE1" +
                           be32(6) + std::string(2, '\0') + std::string("\0Band!", 6);
    const Case cases[] = {
        {"v1 trailing spaces", audio + id3v1_tag("Abcd", "Band"), 1, "Band", "Abcd"},
        {"v1 thirty letters", audio + id3v1_tag(thirty, thirty), 1, thirty, thirty},
        {"v1 inner spaces kept", audio + id3v1_tag("a b  c", "x"), 1, "x", "a b  c"},
        {"v2.3 text frames", id3v2_tag({{"TIT2", "Four"}, {"TPE1", "Who"}}) + audio, 2, "Who",
         "Four"},
        {"v2.4 ignored", id3v2_tag({{"TIT2", "Four"}}, 4) + audio, 0, "", ""},
        {"v2 over v1, v1 artist stays",
         id3v2_tag({{"TIT2", "New"}}) + audio + id3v1_tag("Old", "Stays"), 3, "Stays", "New"},
        {"large frame skipped",
         std::string("ID3\x03\x00\x00", 6) + synchsafe(std::uint32_t(big_frame.size() + 15)) +
             big_frame + "TIT2" + be32(5) + std::string(2, '\0') + std::string("\0Next", 5) + audio,
         2, "", "Next"},
        {"extended header", with_ext + audio, 2, "", "Late"},
        {"frame size near 2^32", huge, 2, "", ""},
        {"tag larger than file", oversize, 2, "Band!", ""},
        {"padding ends frames", id3v2_tag({{"TIT2", "Pad"}}, 3, 40) + audio, 2, "", "Pad"},
        {"short file", "TA", 0, "", ""},
        {"utf-16 to latin-1",
         std::string("ID3\x03\x00\x00", 6) + synchsafe(21) + "TIT2" + be32(11) +
             std::string(2, '\0') +
             std::string("\x01\xFF\xFE"
                         "A\0\xE9\0\x41\x04\0\0",
                         11),
         2, "", "A\xE9?"},
    };
    for (const Case& c : cases) {
        Tags t = tags_of(c.bytes);
        EXPECT_EQ(t.result, c.result) << c.name;
        EXPECT_EQ(t.artist, c.artist) << c.name;
        EXPECT_EQ(t.title, c.title) << c.name;
    }
}

TEST(Id3Tags, LimitStreamAndUnopenableFiles) {
    TempDir dir;
    std::string path = dir.str() + "/s.mp3";
    write_bytes(path, id3v2_tag({{"TIT2", "Longer title"}}) + mpeg_frame({}));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string artist, title;
    // The last argument caps the read so that only "Longer" of "Longer title" comes back.
    EXPECT_EQ(read_id3_tags(path, in, artist, title, 7), 2);
    EXPECT_EQ(title, "Longer");
    EXPECT_EQ(std::ftell(in), 0); // rewound for the frame reader
    MpgInfo info;
    EXPECT_EQ(read_mpg_frame(info, in), 0); // junk before a first frame is not "skipped"
    // 10 tag-header bytes, plus the 10-byte TIT2 frame header, plus a 13-byte payload (encoding
    // byte and twelve letters). The frame is found by scanning, right where the tag ends.
    EXPECT_EQ(info.frame_offset, 10 + 10 + 13);
    std::fclose(in);

    // Seed values that show the outputs are left untouched when the file cannot be read.
    std::string a = "keep", t = "keep";
    EXPECT_EQ(read_id3_tags(dir.str() + "/missing.mp3", nullptr, a, t), -1);
    EXPECT_EQ(read_id3_tags(dir.str(), nullptr, a, t), -1);
    ASSERT_EQ(mkfifo((dir.str() + "/fifo.mp3").c_str(), 0600), 0);
    // Opening a FIFO with no writer would block, so the call has to give -1 without waiting, or
    // the test would hang.
    EXPECT_EQ(read_id3_tags(dir.str() + "/fifo.mp3", nullptr, a, t), -1);
    EXPECT_EQ(a + t, "keepkeep");
}

TEST(MpgReader, ModeWords) {
    EXPECT_STREQ(mode_word('S'), "Stereo");
    EXPECT_STREQ(mode_word('J'), "Joint");
    EXPECT_STREQ(mode_word('D'), "Dual");
    EXPECT_STREQ(mode_word('M'), "Mono");
    // A zero mode, as in an MpgInfo never filled, also reads as Mono.
    EXPECT_STREQ(mode_word(0), "Mono");
}

TEST(MpgReader, FirstFrameStepsOverALeadingTag) {
    FrameShape shape{1, 3, 128, 44100, 'J'};
    // A UTF-16 mark (FF FE) inside the tag looks like a header to a byte scan.
    std::string tag = std::string("ID3\x03\x00\x00", 6) + synchsafe(20) + "TIT2" + be32(10) +
                      std::string(2, '\0') +
                      std::string("\x01\xFF\xFE\x41\x00\x90\x00\x00\x00\x00", 10);
    std::string bytes = tag + mpeg_frames(shape, 3);
    Read plain = read_first(bytes);
    // read_mpg_frame scans bytes, so it stops inside the tag.
    EXPECT_EQ(plain.info.frame_offset, 21); // the false header at the mark
    TempDir dir;
    std::string path = dir.str() + "/f.mp3";
    write_bytes(path, bytes);
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t offset;
    };
    std::string lying = tag;
    // A size past the end of the file cannot be trusted for a jump. read_first_frame falls back to
    // scanning and stops at the mark, as the plain reader does.
    lying.replace(6, 4, synchsafe(1 << 20)); // claims more than the file holds
    const Case cases[] = {
        {"tag stepped over", bytes, std::int64_t(tag.size())},
        {"no tag", mpeg_frames(shape, 2), 0},
        {"oversized tag scanned", lying + mpeg_frames(shape, 3), 21},
    };
    for (const Case& c : cases) {
        write_bytes(path, c.bytes);
        MpgInfo info;
        info.file_size = std::int64_t(c.bytes.size());
        std::FILE* in = std::fopen(path.c_str(), "rb");
        // Only the offset is checked here, not the result.
        read_first_frame(info, in);
        std::fclose(in);
        EXPECT_EQ(info.frame_offset, c.offset) << c.name;
    }
}

// Without a Xing header a stream whose rate varies gets its length from frames sampled
// through the file, not from the first frame's rate; a constant-rate stream keeps the rule of
// the file size over that rate, exactly.
TEST(MpgReader, LengthWithoutXingHeaderFromSampledFrames) {
    TempDir dir;
    Mp3Options vbr;
    vbr.vbr = true, vbr.bitrate = 2, vbr.info_tag = false;
    Mp3Options cbr;
    cbr.info_tag = false;
    Mp3Options cbr_tagged = cbr;
    cbr_tagged.title = "Tone", cbr_tagged.artist = "Tester"; // ID3v1 and ID3v2 around it
    struct Case {
        const char* name;
        Mp3Options options;
        bool constant;
    };
    const Case cases[] = {
        {"vbr.mp3", vbr, false}, {"cbr.mp3", cbr, true}, {"tagged.mp3", cbr_tagged, true}};
    for (const Case& c : cases) {
        std::string path = make_mp3(dir.str(), c.name, 37.5, c.options);
        MpgInfo info;
        info.file_size = std::int64_t(std::filesystem::file_size(path));
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_EQ(read_first_frame(info, in), 0) << c.name;
        EXPECT_EQ(info.vbr, 0) << c.name;
        if (c.constant) {
            // For constant rate the rule is exact: the bytes from the first frame to the end of
            // the file, times 8, over kbit/s, which includes any trailing ID3v1 tag.
            EXPECT_EQ(info.length_ms, (info.file_size - info.frame_offset) * 8 / info.bitrate)
                << c.name;
        } else {
            // 1,437 frames of 1,152 samples: 37.54 s, as a full decode gives.
            EXPECT_NEAR(double(info.length_ms), 37540.0, 200.0) << c.name;
            // The first frame's own rate is still the one shown (a VBR encoder picks it, so it
            // is read from that frame's header: MPEG-1 Layer III).
            static const int rates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                        112, 128, 160, 192, 224, 256, 320};
            // Reads the first frame's bitrate index directly from the file: the high four bits of
            // its third header byte.
            std::string bytes = test::read_bytes(path);
            ASSERT_GT(bytes.size(), std::size_t(info.frame_offset) + 2) << c.name;
            int index =
                (static_cast<unsigned char>(bytes[std::size_t(info.frame_offset) + 2]) >> 4);
            ASSERT_LT(index, 15) << c.name;
            EXPECT_EQ(info.bitrate, rates[index]) << c.name;
        }
        // The stream goes on at the second frame, as after any first frame.
        std::int64_t second = info.frame_offset + info.frame_size;
        EXPECT_EQ(read_mpg_frame(info, in), 0) << c.name;
        EXPECT_EQ(info.frame_offset, second) << c.name;
        std::fclose(in);
    }
}

// A shared file's facts come from the bytes already read for its checksum when they hold the
// first frame; a stream without a Xing header still gets the length sampled through the
// whole file, not the first frame's rate over the size.
TEST(MpgReader, SharedFileFactsKeepTheSampledLength) {
    TempDir dir;
    Mp3Options vbr;
    vbr.vbr = true, vbr.bitrate = 2, vbr.info_tag = false;
    std::string path = make_mp3(dir.str(), "long.mp3", 150.0, vbr);
    std::string bytes = test::read_bytes(path);
    // The test only works if the checksum head holds the first frame.
    const std::size_t head = 299008; // what the shared index reads for the checksum
    // A file over twice the head ensures a correct length cannot come from the head bytes alone;
    // it needs the sampling through the whole file.
    ASSERT_GT(bytes.size(), 2 * head);
    MpgInfo info;
    info.file_size = std::int64_t(bytes.size());
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(read_first_frame(info, in), 0);
    std::fclose(in);
    ASSERT_NEAR(double(info.length_ms), 150000.0, 1000.0);
    MpegFacts f =
        mpeg_facts(path, std::string_view(bytes).substr(0, head), (long long)bytes.size());
    // Seconds are the sampled length cut to whole seconds, for example 150,400 ms gives 150.
    EXPECT_EQ(f.seconds, int(info.length_ms / 1000));
    EXPECT_EQ(f.bitrate, shown_bitrate(info));
    EXPECT_EQ(f.frequency, info.frequency);
}
