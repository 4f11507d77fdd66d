// The sound events' WAV header reader over arbitrary bytes: it must end, stay inside the
// stream and leave a format it can describe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "media/sound.h"

using namespace quavern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) return 0;
    WavFormat format;
    if (read_wav_header(f, format) == 0 && format.data_bytes != 0) {
        long at = std::ftell(f);
        if (at < 0 || std::size_t(at) > size) std::abort();
    }
    std::fclose(f);
    return 0;
}
