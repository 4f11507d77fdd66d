// bench: needs X
// A channel's burst on the X platform (run under xvfb-run): joining a channel of 5,000 members
// and 1,000 lines of talk arrive in one burst on the server socket, then a user's ping, all
// read and shown by the program's own loop (the real window and view, the 100 ms timer and the
// socket's notifier wired as the program wires them, the channel window open on the display).
// Figure: seconds from the burst's first byte to the ping's answer on the wire, against the
// same ping sent alone into the same set-up. Target: the ping after the burst is answered
// within 0.5 s (median of the pairs); a miss exits with status 1.
#include <QApplication>
#include <QTreeWidget>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "channel_window.h"
#include "chat/channel_commands.h"
#include "chat/channel_windows.h"
#include "chat/chat.h"
#include "core/app.h"
#include "support/pairs.h"
#include "support/pumped_window.h"
#include "support/scripted_server.h"

using namespace quavern;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int members = 5000, lines = 1000;
constexpr double target_s = 0.5;

std::string burst_bytes() {
    std::string bytes = test::frame_bytes(405, "#big");
    bytes += test::frame_bytes(410, "#big A channel with very many members");
    for (int i = 0; i < members; ++i)
        bytes += test::frame_bytes(408, "#big member" + std::to_string(i * 7919 % members) + " " +
                                            std::to_string(i % 500) + " " + std::to_string(i % 11));
    bytes += test::frame_bytes(409, "#big");
    for (int i = 0; i < lines; ++i)
        bytes += test::frame_bytes(403, "#big member" + std::to_string(i % members) + " line " +
                                            std::to_string(i) +
                                            " of a busy channel, with some words to wrap");
    return bytes;
}

// Writes `bytes` then a ping from another thread (the socket takes them as the program reads),
// and waits for the answer; seconds from the first byte to the pong, or -1.
double ping_after(test::SocketPeer& server, const std::string& bytes, std::atomic<bool>& done) {
    double seconds = -1;
    std::thread writer([&] {
        auto start = Steady::now();
        server.send_raw(bytes + test::frame_bytes(751, "pinger"));
        while (Steady::now() - start < std::chrono::seconds(30)) {
            bool answered = false;
            for (const test::Frame& f : server.frames())
                if (f.type == 752 && f.payload == "pinger") answered = true;
            if (answered) {
                seconds = std::chrono::duration<double>(Steady::now() - start).count();
                break;
            }
            ::usleep(200);
        }
        done = true;
    });
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    writer.join();
    return seconds;
}

// One run in a fresh window and program state: the burst (or nothing) and then the ping.
double run(bool with_burst, const std::string& burst) {
    bench::PumpedWindow program;
    App& app = program.app;
    register_chat(app);
    set_field(app.settings.user_name, "me");
    test::SocketPeer server;
    app.nap.socket = server.program_fd();
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    program.window.show();
    program.view.arm_input(app.nap.socket);
    if (with_burst) join_channel(app, "#big");
    bench::run_loop(0.2); // settle

    std::atomic<bool> done{false};
    double seconds = ping_after(server, with_burst ? burst : std::string(), done);
    if (with_burst) {
        int id = find_channel(app, "#big");
        const Channel* c = channel_at(app, id);
        ui::ChannelWindow* w = program.view.channel_window(id);
        if (!c || c->members.size() != std::size_t(members) || !w ||
            w->members()->topLevelItemCount() != members) {
            std::fprintf(stderr, "the channel window does not show %d members\n", members);
            seconds = -1;
        }
    }
    program.view.disarm_input(app.nap.socket);
    for (auto& c : app.chat.channels)
        c.reset();
    ::close(app.nap.socket);
    app.nap.socket = -1;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::printf("bench_channel_x: needs an X display: run it under xvfb-run\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication application(argc, argv);
    const std::string burst = burst_bytes();
    if (run(true, burst) < 0) { // warm-up
        std::printf("channel burst: FAILED: no answer to the ping\n");
        return 1;
    }
    constexpr int pairs = 9;
    auto results = bench::alternate_pairs(
        pairs, [&] { return run(false, burst); }, [&] { return run(true, burst); });
    bench::Report report{
        "channel burst: 5,000 members + 1,000 lines, then a ping, real window on X",
        "s",
        "ping alone",
        "burst then ping",
        target_s,
        bench::Goal::at_most};
    report.target_on_measured = true; // the alone ping shows the scale, the limit is absolute
    return bench::report(report, results, pairs);
}
