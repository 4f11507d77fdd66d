#include "media/mpeg_verify.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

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

class FileWalk : public MpegWalk {
  public:
    FileWalk(std::FILE* in, long long size) : in_(in) {
        end_ = audio_end(in, size);
        info_.file_size = size;
        std::rewind(in);
    }
    ~FileWalk() override { std::fclose(in_); }
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;

    bool step(int frames) override {
        for (int i = 0; i < frames && !over_; ++i)
            next_frame();
        return over_;
    }

  private:
    void next_frame() {
        bool first = at_ < 0;
        // The walk counts every frame itself: read_first_frame's length sampling would only
        // read the file once more.
        if (first) skip_leading_tag(info_, in_);
        int r = read_mpg_frame(info_, in_);
        if (first) at_ = 0;
        // The first frame may follow a leading tag; every later one starts where the last
        // ended, and none runs into the trailing tags.
        bool chained = r != 2 && (first || info_.frame_offset == at_) &&
                       info_.frame_offset + info_.frame_size <= end_;
        if (!chained) {
            if (first || at_ < end_) break_at = first && r != 2 ? info_.frame_offset : at_;
            over_ = true;
            return;
        }
        at_ = info_.frame_offset + info_.frame_size;
        samples_ += mpg::coefficient(info_.version, info_.layer) * 8LL;
        length_ms = info_.frequency ? samples_ * 1000 / info_.frequency : 0;
        if (at_ >= end_) over_ = true;
    }

    std::FILE* in_;
    MpgInfo info_;
    long long end_ = 0, at_ = -1, samples_ = 0;
    bool over_ = false;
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
