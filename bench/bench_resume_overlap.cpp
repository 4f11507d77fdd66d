// What the checked overlap of a resume costs in reads of the local file: a resume of the last
// 1 MiB of a 4 MiB file (the program asks from 4,096 bytes before what it has and compares
// those with the disk) against a download of the same 1 MiB from nothing, which is what a
// resume without the check does to the disk (it opens the file, seeks and writes: no read).
// Both through run_transfers from a scripted peer, both files checked byte for byte.
//
// Counted: the pump thread's own I/O accounting (/proc/thread-self/io): `rchar` and `syscr`
// count the bytes and calls of read() and its kin on files, `wchar` the bytes written; socket
// traffic (recv/send) is not in them, and the scripted peer runs on a thread of its own. The
// one read of the accounting file itself is taken off. Gates: the resume makes at most one
// read call and 4,096 bytes more than the plain download, in every pair; the ratio line is the
// file bytes moved (read + written), whose target is what one 4 KiB read adds to 1 MiB.
// QUAVERN_BENCH_PAIRS changes the pairs (at least 5).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/download_rig.h"
#include "support/loopback_copy.h"
#include "support/pairs.h"
#include "support/scripted_peer.h"

using namespace quavern;
using namespace quavern::test;

namespace {

constexpr long long file_bytes = 4 << 20, have = 3 << 20, tail = file_bytes - have;
constexpr long long overlap = 4096;

struct Io {
    long long read_bytes = -1, read_calls = -1, written = -1;
    std::size_t text = 0; // bytes of the accounting file this read took
};

long long field(const char* text, const char* name) {
    const char* at = std::strstr(text, name);
    return at ? std::atoll(at + std::strlen(name)) : -1;
}

// One read() of the calling thread's accounting.
Io thread_io() {
    Io io;
    char text[1024];
    int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return io;
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0 || n >= ssize_t(sizeof text - 1)) return io; // not all of it in one read
    text[n] = '\0';
    io.read_bytes = field(text, "rchar: ");
    io.read_calls = field(text, "syscr: ");
    io.written = field(text, "wchar: ");
    io.text = std::size_t(n);
    return io;
}

struct Moved {
    long long read_bytes = -1, read_calls = -1, written = -1;
};

// The I/O between two accounting reads, the first of them taken off.
Moved between(const Io& a, const Io& b) {
    if (a.read_bytes < 0 || b.read_bytes < 0) return {};
    return {b.read_bytes - a.read_bytes - (long long)a.text, b.read_calls - a.read_calls - 1,
            b.written - a.written};
}

// A download of `size` pattern bytes, as a resume from the first `from` of them already on disk
// when `from` is not 0; what the pump thread moved, or -1s when the file did not come out right.
Moved download(long long size, long long from) {
    DownloadRig rig;
    if (from != 0) {
        std::ofstream(rig.path(), std::ios::binary) << pattern_bytes(std::size_t(from));
        rig.view.ask_answers.push_back({1, ""}); // Resume
    }
    PeerScript s;
    s.generated = size;
    s.expect_offset = from == 0 ? 0 : from - std::min(from, overlap);
    ScriptedPeer peer(s);
    const Io before = thread_io();
    rig.start(peer, size);
    const bool done = rig.drive_until_done(60000);
    const Io after = thread_io();
    const bool good = done && rig.row().error == 0 && rig.row().offset == from &&
                      !peer.offset_refused() && check_file(rig.path(), size);
    return good ? between(before, after) : Moved{};
}

} // namespace

int main() {
    if (thread_io().read_bytes < 0) {
        std::printf("FAILED: /proc/thread-self/io cannot be read: nothing to count with\n");
        return bench::baseline_failed;
    }
    const int pairs = int(bench::env_number("QUAVERN_BENCH_PAIRS", 7, 5));
    std::vector<Moved> plains, resumes;
    auto moved = [](std::vector<Moved>& runs, const Moved& m) {
        runs.push_back(m);
        return m.read_bytes < 0 ? -1.0 : double(m.read_bytes + m.written);
    };
    auto results = bench::alternate_pairs(
        pairs, [&] { return moved(plains, download(tail, 0)); },
        [&] { return moved(resumes, download(file_bytes, have)); });
    // The worst resume against the plain download that read least: never flattering.
    long long extra_calls = -1, extra_bytes = -1;
    if (!plains.empty() && !resumes.empty()) {
        auto least = [&](long long Moved::*f) {
            long long v = plains[0].*f;
            for (const Moved& m : plains)
                v = std::min(v, m.*f);
            return v;
        };
        auto most = [&](long long Moved::*f) {
            long long v = resumes[0].*f;
            for (const Moved& m : resumes)
                v = std::max(v, m.*f);
            return v;
        };
        extra_calls = most(&Moved::read_calls) - least(&Moved::read_calls);
        extra_bytes = most(&Moved::read_bytes) - least(&Moved::read_bytes);
        std::fprintf(stderr,
                     "  plain download: %lld bytes in %lld reads; resume: %lld bytes in %lld "
                     "reads\n",
                     least(&Moved::read_bytes), least(&Moved::read_calls), most(&Moved::read_bytes),
                     most(&Moved::read_calls));
    }
    const double target = double(tail + overlap) / double(tail);
    int status =
        bench::report({"resuming the last 1 MiB of a 4 MiB file", "bytes", "download from nothing",
                       "resume with the overlap check", target, bench::Goal::at_most},
                      results, pairs);
    return bench::worst({status,
                         bench::check("resume: read calls the overlap check adds",
                                      double(extra_calls), "calls", 1, bench::Goal::at_most),
                         bench::check("resume: bytes the overlap check reads", double(extra_bytes),
                                      "bytes", 4096, bench::Goal::at_most)});
}
