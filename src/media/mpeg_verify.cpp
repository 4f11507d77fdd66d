#include "media/mpeg_verify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/mpeg_facts.h"
#include "media/mpg_reader.h"
#include "media/mpg_tables.h"
#include "media/regular_file.h"

namespace quavern {

namespace {

unsigned long le32(const unsigned char* p) {
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
           (unsigned long)p[3] << 24;
}

// The header rules of the reader (read_mpg_frame): the second byte names a version and a
// layer, the third a bit rate and a sample rate that exist.
bool second_byte_fits(int b) {
    return (b & 0xE0) == 0xE0 && (b & 0x06) != 0;
}
bool third_byte_fits(int b) {
    const int rate = b >> 4;
    return rate != 0 && rate != 15 && ((b >> 2) & 3) != 3;
}

// What the walk needs of a header that fits: the bytes up to the next one (the reader's frame
// size), the samples it holds, its rate.
struct FrameStep {
    int size = 0;
    int samples = 0;
    int frequency = 0;
};

FrameStep compute_step(int h1, int h2) {
    const int mpeg25 = (h1 >> 4) == 0xE ? 2 : 1;
    const int version = (h1 & 0x08) ? 1 : 2;
    const int layer = 4 - ((h1 >> 1) & 3);
    const int padding = (h2 >> 1) & 1;
    const int coefficient = mpg::coefficient(version, layer);
    FrameStep f;
    f.frequency = mpg::frequencies[mpeg25 - 1][version - 1][(h2 >> 2) & 3];
    f.size = mpg::frame_base(version, layer, mpg::bitrates[version - 1][layer - 1][h2 >> 4],
                             f.frequency) +
             padding * (layer == 1 ? 4 : 1);
    f.samples = coefficient * 8;
    return f;
}

// Looked up rather than worked out: a division per frame was a good part of the walk's time.
// Indexed by the version and layer bits of the second byte and the rate, sample rate and
// padding bits of the third (the other bits do not change the size).
// Four bytes as the 32-bit word they make in memory.
std::uint32_t word_of(const std::array<unsigned char, 4>& bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes.data(), 4);
    return word;
}

// Where a header's step stands in the table: its version and layer bits, and its rate, sample
// rate and padding bits (the padding bit lands in bit 0).
std::size_t step_index(int b1, int b2) {
    return std::size_t((b1 & 0x1E) << 6 | b2 >> 1);
}

// A header that does not fit has size 0 there.
const FrameStep* frame_steps() {
    static const std::vector<FrameStep> table = [] {
        std::vector<FrameStep> t(1 << 11);
        for (int b1 = 0xE0; b1 < 0x100; b1 += 2)
            for (int b2 = 0; b2 < 0x100; b2 += 1)
                if (second_byte_fits(b1) && third_byte_fits(b2))
                    t[step_index(b1, b2)] = compute_step(b1, b2);
        return t;
    }();
    return table.data();
}

const FrameStep& frame_step(const FrameStep* steps, const unsigned char* h) {
    return steps[step_index(h[1], h[2])];
}

// The frame chain of a file, walked over windows of its bytes (pread, a large piece at a time)
// rather than the reader's stream: only each frame's four header bytes matter, and copying
// every body out of a stream buffer cost more than reading the file. The rules are the
// reader's: the first frame after a leading tag and any junk, found as read_mpg_frame finds
// it, then each frame where the last ended, none running into the trailing tags.
class FileWalk : public MpegWalk {
  public:
    FileWalk(std::FILE* in, long long size) : in_(in), size_(size) {
        end_ = audio_end(in, size);
        std::rewind(in);
        MpgInfo info;
        info.file_size = size;
        skip_leading_tag(info, in);
        at_ = ftello(in);
    }
    ~FileWalk() override { std::fclose(in_); }
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;

    bool step(int frames) override {
        for (int i = 0; i < frames && !over_; ++i) {
            if (!chained_) {
                look_for_first(search_bytes_per_frame);
                continue;
            }
            i += frames_in_window(frames - i);
            if (i < frames && !over_) next_frame(); // reads the next window
        }
        return over_;
    }

  private:
    // Junk before the first frame is scanned a bounded piece per frame of the step's budget,
    // so a file that is no MPEG at all takes as many steps as one that is.
    static constexpr int search_bytes_per_frame = 512;
    static constexpr long long window_bytes = 64 * 1024;

    // The reader's search: a 0xFF, then a second and a third byte that fit; a byte that does
    // not fit may begin the next try itself.
    void look_for_first(int budget) {
        for (; budget > 0; --budget) {
            const unsigned char* h = bytes(at_, 1);
            if (!h) return end_walk(0);
            if (h[0] != 0xFF) {
                ++at_;
                continue;
            }
            if (!(h = bytes(at_, 4))) return end_walk(0);
            if (!second_byte_fits(h[1])) {
                at_ += 1;
                continue;
            }
            if (!third_byte_fits(h[2])) {
                at_ += 2;
                continue;
            }
            const FrameStep& f = frame_step(steps_, h);
            // A frame the file does not hold in full is no frame: the reader gives up there.
            if (at_ + f.size > size_) return end_walk(0);
            chained_ = true;
            return take(f);
        }
    }

    // The chained frames whose headers the window holds, at most `most`, without a call per
    // frame: this loop is most of the walk's time. Returns how many it took.
    int frames_in_window(int most) {
        // Locals, not members: a store to a member could alias the byte buffer, and the
        // compiler would reload every field each frame.
        const unsigned char* window = window_.data();
        const long long window_at = window_at_, window_end = window_at_ + window_len_;
        const long long end = end_;
        const FrameStep* steps = steps_;
        long long at = at_, samples = samples_;
        int frequency = frequency_, n = 0;
        // A stream's headers repeat but for the padding bit: a header like the last one takes
        // its size without the table, which keeps each frame's chain of loads short. Headers
        // are compared as 32-bit words in memory order, masks made the same way.
        const std::uint32_t same_mask = word_of({0xFF, 0xFF, 0xFD, 0x00});
        const std::uint32_t padding_bit = word_of({0x00, 0x00, 0x02, 0x00});
        std::uint32_t last = ~0u; // never a masked header: its last byte is masked to 0
        int unpadded = 0, padded = 0;
        int frame_samples = 0, frame_frequency = frequency; // of the last header like `last`
        long long broke = -2;                               // -2: the walk goes on
        while (n < most && at >= window_at && at + 4 <= window_end) {
            const unsigned char* h = window + (at - window_at);
            std::uint32_t word;
            std::memcpy(&word, h, 4);
            int size;
            if ((word & same_mask) == last) {
                size = (word & padding_bit) ? padded : unpadded;
            } else {
                const FrameStep& f = frame_step(steps, h);
                if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || f.size == 0) {
                    broke = at;
                    break;
                }
                const std::size_t index = step_index(h[1], h[2]);
                unpadded = steps[index & ~std::size_t(1)].size;
                padded = steps[index | 1].size;
                frame_samples = f.samples;
                frame_frequency = f.frequency;
                last = word & same_mask;
                size = f.size;
            }
            if (at + size > end) {
                broke = at;
                break;
            }
            // The header some frames on, fetched while this one is counted: the window came
            // from the kernel's copy, and its start has left the nearest cache by now.
            if (at + 8 * size < window_end) __builtin_prefetch(h + 8 * size);
            at += size;
            samples += frame_samples;
            frequency = frame_frequency; // a frame that runs past the end counts for nothing
            ++n;
            if (at >= end) {
                broke = -1;
                break;
            }
        }
        at_ = at;
        samples_ = samples;
        frequency_ = frequency;
        if (broke != -2) end_walk(broke);
        return n;
    }

    void next_frame() {
        const unsigned char* h = bytes(at_, 4);
        if (!h || h[0] != 0xFF || !second_byte_fits(h[1]) || !third_byte_fits(h[2]))
            return end_walk(at_);
        take(frame_step(steps_, h));
    }

    void take(const FrameStep& f) {
        if (at_ + f.size > end_) return end_walk(at_);
        at_ += f.size;
        samples_ += f.samples;
        frequency_ = f.frequency;
        if (at_ >= end_) end_walk(-1);
    }

    // The play length is that of the frames chained, at the last one's sample rate.
    void end_walk(long long where) {
        break_at = where;
        length_ms = frequency_ ? samples_ * 1000 / frequency_ : 0;
        over_ = true;
    }

    // `n` bytes at `at` (n <= 4), or null past the end of the file.
    const unsigned char* bytes(long long at, long long n) {
        if (at < window_at_ || at + n > window_at_ + window_len_) {
            window_.resize(std::size_t(window_bytes));
            ssize_t got = 0;
            do
                got = ::pread(fileno(in_), window_.data(), window_.size(), off_t(at));
            while (got < 0 && errno == EINTR);
            window_at_ = at;
            window_len_ = got > 0 ? got : 0;
            if (window_len_ < n) return nullptr;
        }
        return window_.data() + (at - window_at_);
    }

    std::FILE* in_;
    long long size_ = 0, end_ = 0, at_ = 0, samples_ = 0;
    int frequency_ = 0;
    bool chained_ = false, over_ = false;
    const FrameStep* steps_ = frame_steps();
    std::vector<unsigned char> window_;
    long long window_at_ = 0, window_len_ = 0;
};

} // namespace

long long audio_end(std::FILE* in, long long size) {
    long long end = size;
    unsigned char tag[32];
    if (end >= 128 && fseeko(in, end - 128, SEEK_SET) == 0 && std::fread(tag, 1, 3, in) == 3 &&
        std::memcmp(tag, "TAG", 3) == 0)
        end -= 128;
    // An APEv2 footer: its size counts the items and the footer, a header adds 32 more.
    if (end >= 32 && fseeko(in, end - 32, SEEK_SET) == 0 && std::fread(tag, 1, 32, in) == 32 &&
        std::memcmp(tag, "APETAGEX", 8) == 0) {
        long long ape = (long long)le32(tag + 12) + ((tag[23] & 0x80) ? 32 : 0);
        if (ape <= end) end -= ape;
    }
    return end;
}

std::shared_ptr<MpegWalk> start_mpeg_walk(const std::string& path) {
    if (!is_mpeg_name(path)) return nullptr;
    std::FILE* in = open_regular(path);
    if (!in) return nullptr;
    struct stat st {};
    if (::fstat(fileno(in), &st) != 0) {
        std::fclose(in);
        return nullptr;
    }
    return std::make_shared<FileWalk>(in, (long long)st.st_size);
}

} // namespace quavern
