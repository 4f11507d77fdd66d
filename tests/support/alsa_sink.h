#pragma once
// Real ALSA with a device of the tests' own: HOME's .asoundrc makes the default PCM the `file`
// plug-in over `null`, so the raw PCM that reached the device can be read back.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace quavern::test {

// Writes `home`/.asoundrc routing the default device to `sink` (a path, or "|command").
void write_asoundrc(const std::string& home, const std::string& sink);

// The HOME of the whole program (ALSA reads its configuration once per process): made on the
// first call, with the default device appending its raw PCM to alsa_output().
const TempDir& alsa_home();
std::string alsa_output();

// A FIFO the device writes into (directly, or through a "|cat > fifo" sink): the device can
// only play as fast as the test reads it. Opened for reading on demand, without blocking.
class PcmFifo {
  public:
    explicit PcmFifo(std::string path);
    ~PcmFifo();
    PcmFifo(const PcmFifo&) = delete;
    PcmFifo& operator=(const PcmFifo&) = delete;
    static constexpr int capacity = 65536; // set on the pipe, so the writer's lead is known

    void open_reader();
    // Reads what is waiting, at most `limit` bytes (bounded, the reader never lets a fast
    // writer run far ahead); returns how much that was.
    long drain(long limit = LONG_MAX);
    std::vector<std::int16_t> samples() const; // what was read, when kept

    const std::string path;
    bool keep = false; // keep what is read in `data`
    std::string data;
    long total = 0; // bytes read so far
    int fd = -1;
};

} // namespace quavern::test
