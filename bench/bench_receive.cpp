// Receiving a burst of 1000 server frames (a large search answer) through the pump's
// peek-per-frame loop, against reading the same bytes in one go and dispatching them.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>

#include "core/app.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/recording_view.h"
#include "support/scripted_server.h"

namespace {

using namespace quavern;

constexpr int frames_per_burst = 1000;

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

void BM_PumpReceive(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.peer.send_raw(rig.bytes);
        receive_server_messages(rig.app);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rig.bytes.size()));
}

void BM_ReadAllBaseline(benchmark::State& state) {
    Rig rig;
    std::string buffer(rig.bytes.size(), '\0');
    for (auto _ : state) {
        rig.peer.send_raw(rig.bytes);
        std::size_t got = 0;
        while (got < buffer.size()) {
            ssize_t n = ::recv(rig.app.nap.socket, buffer.data() + got, buffer.size() - got, 0);
            if (n <= 0) break;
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
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rig.bytes.size()));
}

BENCHMARK(BM_ReadAllBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PumpReceive)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
