// Server bytes through the real receive loop: the stream goes through a socket pair into
// receive_server_messages in pieces of arbitrary sizes (the first four bytes pick them), and
// must give exactly what the same stream gives when it arrives in one piece: the same lines
// (the trace shows every frame dispatched), the same state, the same bytes left waiting.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app.h"
#include "net/wire.h"
#include "support/recording_view.h"
#include "support/scripted_server.h"

using namespace quavern;

namespace {

struct Side {
    test::RecordingView view;
    ManualClock clock;
    App app{view, clock};
    test::SocketPeer server;
    const int fd = server.program_fd();
    Side() {
        app.debug_trace = 1;
        app.settings.sounds_enabled = 0;
        app.nap.socket = fd;
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
    ~Side() {
        if (app.nap.socket >= 0) ::close(app.nap.socket);
    }
    bool connected() const { return app.nap.socket == fd && app.nap.state >= nap_connected; }
    bool bytes_wait() const {
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    // One pump run's receive; false once the connection is over.
    bool receive() {
        bool alive = receive_server_messages(app) == 0 && connected();
        server.received(); // the server reads what it is sent, so no reply ever waits
        return alive;
    }
    std::string left() const { return app.nap.received.substr(app.nap.received_used); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t* cuts = data;
    const std::string stream(reinterpret_cast<const char*>(data + 4), size - 4);

    Side whole;
    whole.server.send_raw(stream);
    for (int runs = 0; whole.connected() && whole.bytes_wait(); ++runs) {
        if (runs > 1000) __builtin_trap();
        if (!whole.receive()) break;
    }

    Side pieces;
    std::size_t at = 0;
    for (int i = 0; at < stream.size() && pieces.connected(); ++i) {
        std::size_t n = std::min<std::size_t>(stream.size() - at, std::size_t(cuts[i % 4]) + 1);
        pieces.server.send_raw(stream.substr(at, n));
        at += n;
        if (!pieces.receive()) break;
    }

    if (whole.view.area_lines.size() != pieces.view.area_lines.size()) __builtin_trap();
    for (std::size_t i = 0; i < whole.view.area_lines.size(); ++i)
        if (whole.view.area_lines[i].area != pieces.view.area_lines[i].area ||
            whole.view.area_lines[i].text != pieces.view.area_lines[i].text)
            __builtin_trap();
    if (whole.app.nap.state != pieces.app.nap.state) __builtin_trap();
    if (whole.connected() && whole.left() != pieces.left()) __builtin_trap();
    return 0;
}
