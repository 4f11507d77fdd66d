// Receiving a burst of 1000 server frames (a large search answer) through the pump's
// peek-per-frame loop, against reading the same bytes in one go and dispatching them, in
// alternated pairs. The figure is CPU time.
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "core/app.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/pairs.h"
#include "support/recording_view.h"
#include "support/scripted_server.h"

namespace {

using namespace quavern;

constexpr int frames_per_burst = 1000;
constexpr int bursts_per_run = 200;

// Message 301 is ignored by the dispatcher, so only framing and tokenizing are measured.
std::string burst() {
    std::string payload = "\"C:\\music\\some artist - some title.mp3\" 0123456789abcdef0123456789ab"
                          "cdef 4410000 128 44100 276 someuser 16777343 8 10";
    std::string out;
    for (int i = 0; i < frames_per_burst; ++i)
        out += test::frame_bytes(301, payload);
    return out;
}

struct Rig {
    test::RecordingView view;
    ManualClock clock;
    App app{view, clock};
    test::SocketPeer peer;
    std::string bytes = burst();
    Rig() {
        int size = 4 << 20;
        setsockopt(peer.program_fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        app.nap.socket = peer.program_fd();
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
};

double pump_receive() {
    Rig rig;
    // Every frame of the burst is the same size, so the bytes the receive loop handed to the
    // dispatcher count its frames.
    const std::size_t one = rig.bytes.size() / frames_per_burst;
    long dispatched = 0;
    double before = bench::process_cpu_seconds();
    for (int i = 0; i < bursts_per_run; ++i) {
        rig.peer.send_raw(rig.bytes);
        std::size_t taken = 0;
        // The socket may hand the burst over in more than one read.
        for (int calls = 0; taken < rig.bytes.size() && calls < 100; ++calls) {
            if (receive_server_messages(rig.app) != 0) return -1;
            taken += rig.app.nap.received_used; // what was dispatched, frame by frame
        }
        dispatched += long(taken / one);
    }
    double spent = bench::process_cpu_seconds() - before;
    return dispatched == long(frames_per_burst) * bursts_per_run ? spent : -1;
}

double read_all_baseline() {
    Rig rig;
    std::string buffer(rig.bytes.size(), '\0');
    long dispatched = 0;
    double before = bench::process_cpu_seconds();
    for (int i = 0; i < bursts_per_run; ++i) {
        rig.peer.send_raw(rig.bytes);
        std::size_t got = 0;
        while (got < buffer.size()) {
            ssize_t n = ::recv(rig.app.nap.socket, buffer.data() + got, buffer.size() - got, 0);
            if (n <= 0) return -1;
            got += std::size_t(n);
        }
        std::string_view rest(buffer.data(), got);
        for (;;) {
            ParsedFrame f = parse_frame(rest);
            if (!f.complete) break;
            dispatch_message(rig.app, f.length, f.type, f.payload);
            rest.remove_prefix(f.size);
            ++dispatched;
        }
    }
    double spent = bench::process_cpu_seconds() - before;
    return dispatched == long(frames_per_burst) * bursts_per_run ? spent : -1;
}

} // namespace

int main() {
    constexpr int pairs = 5;
    auto results = bench::alternate_pairs(pairs, read_all_baseline, pump_receive);
    return bench::report({"receiving 200 bursts of 1000 frames (CPU time)", "s",
                          "recv all, then dispatch", "receive_server_messages", 2.0,
                          bench::Goal::at_most},
                         results, pairs);
}
