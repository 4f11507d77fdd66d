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
    // True when the socket was read dry.
    bool drained() {
        char c;
        return ::recv(app.nap.socket, &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0;
    }
};

double pump_receive() {
    Rig rig;
    double before = bench::process_cpu_seconds();
    for (int i = 0; i < bursts_per_run; ++i) {
        rig.peer.send_raw(rig.bytes);
        receive_server_messages(rig.app);
        if (!rig.drained()) return -1;
    }
    return bench::process_cpu_seconds() - before;
}

double read_all_baseline() {
    Rig rig;
    std::string buffer(rig.bytes.size(), '\0');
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
        }
    }
    return bench::process_cpu_seconds() - before;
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
