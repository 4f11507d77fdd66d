/*
 * Reads MPEG audio frame headers into an MpgInfo, and artist and title texts from ID3v1 and
 * ID3v2.3 tags. read_mpg_frame finds the next header, decodes it and copies the whole frame into
 * info.frame. When the header differs from the record's last one, it also reads a Xing header and
 * works out the length, so one record should follow one stream. read_first_frame first steps over
 * a leading ID3v2 tag, then has the sampler correct the length of a stream without a Xing header.
 * read_id3_tags reads ID3v1 before ID3v2.3, so ID3v2.3 texts replace ID3v1 ones.
 */
#include "media/mpg_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "media/mpg_length.h"
#include "media/mpg_tables.h"

namespace quavern {

namespace {

using mpg::bitrates;
using mpg::frequencies;

// Channel mode by the top two bits of the fourth header byte: 0 stereo, 1 joint, 2 dual, 3 mono.
const char modes[4] = {'S', 'J', 'D', 'M'};

int coefficient(const MpgInfo& m) {
    return mpg::coefficient(m.version, m.layer);
}

// Bytes of Layer III side information after header and CRC, where a Xing header begins: MPEG-1 17
// mono, 32 otherwise; MPEG-2 and 2.5 9 and 17.
int side_info_size(const MpgInfo& m) {
    if (m.version == 1) return m.mode == 'M' ? 17 : 32;
    return m.mode == 'M' ? 9 : 17;
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Reports whether the value differed, so read_mpg_frame can tell a changed header from a repeated
// one.
template <typename T> bool store(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Finds the four header bytes; false at end of file (the stream is stepped back).
bool find_header(MpgInfo& m, std::FILE* in, unsigned char h[4], bool& skipped) {
    // A header needs 0xFF, then top three bits set with a layer other than 00, then a bit rate
    // index other than 0 and 15 and a frequency index other than 3. A rejected byte becomes the
    // next 0xFF candidate, so a sync starting inside a rejected header is still found. Bytes
    // before the first 0xFF count as skipped only once a frame has been read (mpeg25 not 0).
    int b0 = getc_unlocked(in);
    for (;;) {
        while (b0 != 0xFF) {
            if (b0 == EOF) return false;
            if (m.mpeg25 != 0) skipped = true;
            b0 = getc_unlocked(in);
        }
        int b1 = getc_unlocked(in);
        if (b1 == EOF) {
            // Steps back over the header bytes already taken, leaving the stream at the partial
            // header.
            fseeko(in, -1, SEEK_CUR);
            return false;
        }
        if ((b1 & 0xE0) != 0xE0 || (b1 & 0x06) == 0) {
            b0 = b1;
            skipped = true;
            continue;
        }
        int b2 = getc_unlocked(in);
        if (b2 == EOF) {
            fseeko(in, -2, SEEK_CUR);
            return false;
        }
        int rate = b2 >> 4;
        if (rate == 0 || rate == 15 || ((b2 >> 2) & 3) == 3) {
            b0 = b2;
            skipped = true;
            continue;
        }
        int b3 = getc_unlocked(in);
        if (b3 == EOF) {
            fseeko(in, -3, SEEK_CUR);
            return false;
        }
        h[0] = 0xFF, h[1] = static_cast<unsigned char>(b1), h[2] = static_cast<unsigned char>(b2),
        h[3] = static_cast<unsigned char>(b3);
        return true;
    }
}

// Reads the Xing header of a first frame, bounded by the frame's own bytes.
bool read_xing(MpgInfo& m) {
    // m.payload must already be set. Flags 1, 2, 4 and 8 announce frame count, byte count,
    // 100-byte table and quality scale, in that order. A field that would pass the frame's end
    // keeps its old value; since at no longer moves, so do the ones after it.
    std::size_t end = std::size_t(m.frame_size);
    std::size_t at = std::size_t(m.payload + side_info_size(m));
    if (at + 8 > end || std::memcmp(m.frame + at, "Xing", 4) != 0) return false;
    m.xing_flags = be32(m.frame + at + 4);
    at += 8;
    auto field = [&](std::uint32_t& out) {
        if (at + 4 > end) return;
        out = be32(m.frame + at);
        at += 4;
    };
    if (m.xing_flags & 1) field(m.xing_frames);
    if (m.xing_flags & 2) field(m.xing_bytes);
    if ((m.xing_flags & 4) && at + 100 <= end) {
        std::memcpy(m.xing_toc, m.frame + at, 100);
        at += 100;
    }
    if (m.xing_flags & 8) field(m.xing_scale);
    return true;
}

} // namespace

const char* mode_word(char mode) {
    switch (mode) {
    case 'S':
        return "Stereo";
    case 'J':
        return "Joint";
    case 'D':
        return "Dual";
    default:
        return "Mono";
    }
}

// A changed version, layer, frequency or mode sets changed to 1 and makes this frame a stream's
// first (full): Xing header, data_start and length come from it. A changed bit rate does the same
// without a Xing header, but in a Xing stream only sets changed to 2 if unset. MPEG-1 Layer III,
// 128 kbit/s, 44100 Hz: 144 * 1000 * 128 / 44100 = 417 bytes, 418 padded.
int read_mpg_frame(MpgInfo& m, std::FILE* in) {
    bool skipped = false;
    unsigned char h[4];
    if (!find_header(m, in, h, skipped)) return 2;

    bool full = false;
    full |= store(m.mpeg25, (h[1] >> 4) == 0xE ? 2 : 1);
    full |= store(m.version, (h[1] & 0x08) ? 1 : 2);
    full |= store(m.layer, 4 - ((h[1] >> 1) & 3));
    // Uses the mpeg25 and version stored just above, so this order must stay.
    full |= store(m.frequency, frequencies[m.mpeg25 - 1][m.version - 1][(h[2] >> 2) & 3]);
    full |= store(m.mode, modes[h[3] >> 6]);
    if (full) m.changed = 1;
    m.protection = h[1] & 1;
    m.padding = (h[2] >> 1) & 1;
    m.private_bit = h[2] & 1;
    m.mode_ext = (h[3] >> 4) & 3;
    m.copy_bit = (h[3] >> 3) & 1;
    m.home_bit = (h[3] >> 2) & 1;
    m.emphasis = h[3] & 3;

    bool any = full;
    if (store(m.bitrate, bitrates[m.version - 1][m.layer - 1][h[2] >> 4])) {
        any = true;
        if (m.vbr == 1) {
            if (m.changed == 0) m.changed = 2;
        } else {
            full = true;
            m.changed = 1;
        }
    }
    m.frame_offset = ftello(in) - 4;
    if (any) m.frame_size_base = mpg::frame_base(m.version, m.layer, m.bitrate, m.frequency);
    m.frame_size = m.frame_size_base + m.padding * (m.layer == 1 ? 4 : 1);
    m.payload_size = m.frame_size - 4 - m.padding - (m.protection ? 0 : 2);

    if (m.frame_size > 4050) std::printf("WARNING: mpg_info->frame_size>4050 !\n");
    std::memcpy(m.frame, h, 4);
    std::size_t body = std::size_t(m.frame_size) - 4;
    // A frame larger than the buffer or cut short sends the stream back to its header, so a later
    // call retries the same frame.
    if (m.frame_size > int(sizeof m.frame) || std::fread(m.frame + 4, 1, body, in) != body) {
        fseeko(in, m.frame_offset, SEEK_SET);
        return 2;
    }
    if (m.protection) {
        m.crc = 0;
        m.payload = 4;
    } else {
        m.crc = m.frame[4] << 8 | m.frame[5];
        m.payload = 6;
    }

    if (full) {
        m.vbr = read_xing(m) ? 1 : 0;
        if (m.file_size == 0) return skipped ? 1 : 0;
        // data_start is reset only on a full change, so positions count from the latest stream's
        // first frame.
        m.data_start = m.frame_offset;
        std::int64_t audio = m.file_size > m.frame_offset ? m.file_size - m.frame_offset : 0;
        if (m.vbr) {
            // 10,000 MPEG-1 Layer III frames at 44100 Hz give 144 * 10000 * 8000 / 44100 = 261,224
            // ms; bytes * 8 / ms then gives kbit/s.
            m.length_ms =
                std::int64_t(double(coefficient(m)) * m.xing_frames * 8000.0 / m.frequency);
            // A Xing header without a frame count gives no length and no average rate.
            m.vbr_bitrate = m.length_ms > 0 ? int(audio * 8 / m.length_ms) : 0;
        } else {
            // Bits over kbit/s give milliseconds: 4,000,000 bytes at 128 kbit/s give 250,000 ms.
            // find_header rejects bit rate index 0, so the divisor is not 0.
            m.length_ms = audio * 8 / m.bitrate;
        }
    }
    if (m.file_size == 0) return skipped ? 1 : 0;
    std::int64_t span = m.file_size - m.data_start;
    std::int64_t into = m.frame_offset - m.data_start;
    // 1,000,000 bytes into a span of 4,000,000 gives 25 % and, of 250,000 ms, 62,500 ms; a frame
    // before data_start or past the file size gives 0.
    if (span > 0 && into >= 0 && into <= span) {
        m.position_percent = float(double(into) * 100.0 / double(span));
        m.position_ms = std::int64_t(double(m.length_ms) * m.position_percent / 100.0);
    } else {
        m.position_percent = 0;
        m.position_ms = 0;
    }
    return skipped ? 1 : 0;
}

namespace {

// Without a Xing header the first frame's rate stands for the whole stream, which holds only
// when every frame has it.
int with_sampled_length(MpgInfo& m, std::FILE* in, int result) {
    // The sampler leaves the stream just after the first frame, as read_mpg_frame did.
    if (result != 2 && !m.vbr && m.file_size > 0) sample_varying_length(m, in);
    return result;
}

} // namespace

// The size is syncsafe, seven bits per byte, so a byte with its top bit set, or 0xFF as version or
// revision, means no tag. Size bytes 00 00 02 01 give 257, plus the 10-byte header 267, plus 10
// when flag 0x10 announces a footer.
std::int64_t id3v2_span(const unsigned char h[10]) {
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF ||
        (h[6] | h[7] | h[8] | h[9]) >= 0x80)
        return 0;
    std::int64_t size = std::int64_t(h[6]) << 21 | h[7] << 14 | h[8] << 7 | h[9];
    return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}

// No tag, a short read or a tag past a known file size leaves the stream where it started.
void skip_leading_tag(const MpgInfo& m, std::FILE* in) {
    unsigned char h[10];
    off_t start = ftello(in);
    std::int64_t span = std::fread(h, 1, 10, in) == 10 ? id3v2_span(h) : 0;
    bool fits = span > 0 && (m.file_size == 0 || start + span <= m.file_size);
    fseeko(in, fits ? off_t(start + span) : start, SEEK_SET);
}

int read_first_frame(MpgInfo& m, std::FILE* in) {
    skip_leading_tag(m, in);
    return with_sampled_length(m, in, read_mpg_frame(m, in));
}

namespace {

// limit 0 is checked before limit - 1, which would wrap.
std::string cut(const char* text, std::size_t max, std::size_t limit) {
    std::string out(text, strnlen(text, max));
    if (limit == 0) return {};
    if (out.size() > limit - 1) out.resize(limit - 1);
    return out;
}

// Title at 3, artist at 33, album at 63, 30 bytes each; a field ending in a space loses its
// trailing spaces.
bool read_id3v1(std::FILE* in, std::string& artist, std::string& title, std::size_t limit) {
    char tag[129] = {};
    if (fseeko(in, -128, SEEK_END) != 0) return false;
    if (std::fread(tag, 1, 128, in) < 3 || std::memcmp(tag, "TAG", 3) != 0) return false;
    for (int field : {3, 33, 63}) {
        if (tag[field + 29] != ' ') continue;
        for (int i = field + 29; i >= field && tag[i] == ' '; --i)
            tag[i] = '\0';
    }
    artist = cut(tag + 33, 30, limit);
    title = cut(tag + 3, 30, limit);
    return true;
}

// Text of a frame: bytes up to the first NUL, except that UTF-16 (encoding 1, with its byte
// order mark) becomes Latin-1, one byte a character, '?' for what Latin-1 cannot hold.
std::string frame_text(const char* data, std::size_t size, std::size_t limit) {
    // Without a byte order mark UTF-16 is read little-endian. A high surrogate becomes '?' and its
    // low half is dropped.
    if (size < 1) return {};
    if (data[0] != 1) return cut(data + 1, size - 1, limit);
    const auto* p = reinterpret_cast<const unsigned char*>(data + 1);
    std::size_t n = size - 1;
    bool big_endian = false;
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        big_endian = p[0] == 0xFE;
        p += 2, n -= 2;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < n && out.size() + 1 < limit; i += 2) {
        unsigned unit = big_endian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
        if (unit == 0) break;
        if (unit >= 0xDC00 && unit < 0xE000) continue; // low half of a pair: one '?' is enough
        out += unit < 0x100 ? char(unit) : '?';
    }
    return out;
}

// Only major version 3. Frame sizes are plain big-endian; size 0 is taken as padding and ends the
// walk. Frames under 1024 bytes are read, larger ones skipped; a later TPE1 or TIT2 replaces an
// earlier one. True once the header matched, even if frames fail.
bool read_id3v2(std::FILE* in, std::string& artist, std::string& title, std::size_t limit) {
    unsigned char h[10];
    // read_id3v1 left the stream near the end, so the tag is sought from the start.
    if (fseeko(in, 0, SEEK_SET) != 0 || std::fread(h, 1, 10, in) != 10) return false;
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] != 3) return false;
    std::int64_t remaining =
        std::int64_t(h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F);
    if (h[5] & 0x40) {
        unsigned char ext[4];
        if (std::fread(ext, 1, 4, in) != 4) return true;
        std::uint32_t size = be32(ext);
        if (fseeko(in, off_t(size), SEEK_CUR) != 0) return true;
        remaining -= 4 + std::int64_t(size);
    }
    char data[1025];
    while (remaining >= 10) {
        unsigned char f[10];
        if (std::fread(f, 1, 10, in) != 10) break;
        std::uint32_t size = be32(f + 4);
        if (size == 0) break;
        if (size < 1024) {
            if (std::fread(data, 1, size, in) != size) break;
            data[size] = '\0';
            if (std::memcmp(f, "TPE1", 4) == 0) artist = frame_text(data, size, limit);
            if (std::memcmp(f, "TIT2", 4) == 0) title = frame_text(data, size, limit);
        } else if (fseeko(in, off_t(size), SEEK_CUR) != 0) {
            break;
        }
        remaining -= 10 + std::int64_t(size);
    }
    return true;
}

} // namespace

// Opens regular files only; the descriptor is closed on failure before fdopen owns it. A passed
// stream is rewound, since both readers move it.
int read_id3_tags(const std::string& path, std::FILE* in, std::string& artist, std::string& title,
                  std::size_t limit) {
    std::FILE* own = nullptr;
    if (!in) {
        // Non-blocking open: a FIFO named here must not hang the caller.
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0) return -1;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(own = fdopen(fd, "rb"))) {
            close(fd);
            return -1;
        }
        in = own;
    }
    int result = 0;
    if (read_id3v1(in, artist, title, limit)) result += 1;
    if (read_id3v2(in, artist, title, limit)) result += 2;
    if (own)
        std::fclose(own);
    else
        std::rewind(in);
    return result;
}

} // namespace quavern
