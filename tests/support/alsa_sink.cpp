/*
 * Sends the program's ALSA output to files the tests can read. It points HOME at one temporary
 * directory whose .asoundrc routes the default PCM into a sink. It also provides a FIFO reader
 * whose pipe size bounds how far the writing device can get ahead of the test's reads.
 */
#include "support/alsa_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace quavern::test {

void write_asoundrc(const std::string& home, const std::string& sink) {
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                       << sink << "\"; format \"raw\" }\n";
}

// Both statics are built on the first call only. The lambda therefore sets HOME and writes the
// configuration once per process, and later calls return the same directory.
const TempDir& alsa_home() {
    static TempDir dir;
    static bool once = [] {
        setenv("HOME", dir.str().c_str(), 1);
        // The "|cat >> …" sink pipes the device's raw PCM to cat, which appends it to out.raw
        // under this HOME.
        write_asoundrc(dir.str(), "|cat >> " + dir.str() + "/out.raw");
        return true;
    }();
    (void)once;
    return dir;
}

std::string alsa_output() {
    return alsa_home().str() + "/out.raw";
}

PcmFifo::PcmFifo(std::string at) : path(std::move(at)) {
    ::mkfifo(path.c_str(), 0600);
}

PcmFifo::~PcmFifo() {
    if (fd >= 0) ::close(fd);
}

void PcmFifo::open_reader() {
    if (fd >= 0) return;
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::fcntl(fd, F_SETPIPE_SZ, capacity);
}

// Loops until `limit` bytes are read or read returns 0 or less (nothing waiting, or the writer
// closed). Each read is capped at the buffer size or the bytes still allowed.
long PcmFifo::drain(long limit) {
    static char buffer[capacity];
    long got = 0;
    while (fd >= 0 && got < limit) {
        ssize_t n = ::read(fd, buffer, std::size_t(std::min<long>(limit - got, sizeof buffer)));
        if (n <= 0) break;
        if (keep) data.append(buffer, std::size_t(n));
        got += n;
    }
    total += got;
    return got;
}

// Reinterprets the kept bytes as native-order 16-bit samples. An odd trailing byte is dropped by
// the halving.
std::vector<std::int16_t> PcmFifo::samples() const {
    std::vector<std::int16_t> out(data.size() / 2);
    std::memcpy(out.data(), data.data(), out.size() * 2);
    return out;
}

} // namespace quavern::test
