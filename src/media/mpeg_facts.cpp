#include "media/mpeg_facts.h"

#include <fnmatch.h>

#include <cstdio>

#include "media/mpg_reader.h"
#include "media/regular_file.h"

namespace quavern {

bool is_mpeg_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return fnmatch("*.mp[ap123]", name, 0) == 0 || fnmatch("*.MP[AP123]", name, 0) == 0;
}

namespace {

// Where the audio may start: after a leading ID3v2 tag, as read_first_frame steps over it.
long long audio_start(std::string_view head) {
    if (head.size() < 10) return 0;
    return id3v2_span(reinterpret_cast<const unsigned char*>(head.data()));
}

// `xing` tells whether a Xing header gave the length; without one the reader samples frames
// through the whole file, which the bytes of a head do not hold.
MpegFacts facts_of(std::FILE* in, long long size, bool& xing) {
    MpgInfo info;
    info.file_size = size;
    MpegFacts f;
    xing = false;
    if (read_first_frame(info, in) == 2) return f;
    xing = info.vbr != 0;
    f.bitrate = shown_bitrate(info);
    f.frequency = info.frequency;
    f.seconds = int(info.length_ms / 1000);
    return f;
}

} // namespace

MpegFacts mpeg_facts(const std::string& path, std::string_view head, long long size) {
    if (!is_mpeg_name(path) || head.empty()) return {};
    // The first frame nearly always lies in the bytes already read; a large tag (pictures),
    // a cut head, or a stream whose length must be sampled through the whole file sends the
    // reader to the file itself.
    constexpr long long largest_frame = 4096;
    bool whole = (long long)head.size() >= size;
    bool xing = false;
    if (whole || audio_start(head) + largest_frame <= (long long)head.size()) {
        std::FILE* in = fmemopen(const_cast<char*>(head.data()), head.size(), "r");
        if (in) {
            MpegFacts f = facts_of(in, size, xing);
            std::fclose(in);
            if (whole || (f.frequency && xing)) return f;
        }
    }
    std::FILE* in = open_song(path);
    if (!in) return {};
    MpegFacts f = facts_of(in, size, xing);
    std::fclose(in);
    return f;
}

} // namespace quavern
