// The pump in the window's own event loop: socket notifiers wake it only when there is work,
// and a server that stops reading never holds the window.
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

#include "app/pump.h"
#include "gui_app.h"
#include "net/wire.h"
#include "support/scripted_server.h"
#include "support/tight_socket_pair.h"

namespace quavern {
namespace {

using namespace std::chrono_literals;

struct EventLoop : ::testing::Test, test::GuiFixture {
    int runs = 0;
    EventLoop() {
        view.on_input = [this] {
            ++runs;
            pump(app);
        };
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
    void connect_to(int fd) {
        app.nap.socket = fd;
        view.arm_input(fd);
    }
    std::string console() {
        auto* area = window.findChild<QPlainTextEdit*>("mt_status");
        return area ? area->toPlainText().toStdString() : std::string();
    }
};

TEST_F(EventLoop, HalfAFrameWaitingWakesThePumpOnlyWhenNewBytesCome) {
    test::SocketPeer server;
    connect_to(server.program_fd());
    std::string frame = test::frame_bytes(621, "whole at last");
    server.send_raw(frame.substr(0, 3));
    QTest::qWait(300);
    EXPECT_LE(runs, 5);
    server.send_raw(frame.substr(3));
    for (int i = 0; i < 100 && console().find("- whole at last") == std::string::npos; ++i)
        QTest::qWait(5);
    EXPECT_NE(console().find("- whole at last"), std::string::npos);
    EXPECT_LE(runs, 10);
}

TEST_F(EventLoop, AServerThatStopsReadingGetsEveryFrameWholeOnceItReadsAgain) {
    test::TightSocketPair pair;
    connect_to(pair.program);
    std::vector<test::Frame> sent;
    // Nobody reads: a send that waited for the socket would never return.
    for (int i = 0; i < 500; ++i) { // a long hot list announced at login
        std::string name = "friend" + std::to_string(i);
        send_message(app, 208, "%s", name.c_str());
        sent.push_back({208, name});
    }
    EXPECT_FALSE(app.nap.outgoing.empty());
    // Nobody reads for a while: the window keeps taking its timers (the wait ends only a hang).
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    for (int i = 0; i < 3000 && ticks < 15; ++i)
        QTest::qWait(10);
    EXPECT_GE(ticks, 15);
    // Reading again: the write notifier sends the rest.
    std::string got;
    char chunk[4096];
    for (int i = 0; i < 2000 && test::parse_frames(got).size() < sent.size(); ++i) {
        QTest::qWait(1);
        ssize_t n = ::recv(pair.far, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) got.append(chunk, std::size_t(n));
    }
    EXPECT_EQ(test::parse_frames(got), sent);
    std::size_t bytes = 0;
    for (const auto& f : sent)
        bytes += 4 + f.payload.size();
    EXPECT_EQ(got.size(), bytes); // nothing more, no half frame
}

} // namespace
} // namespace quavern
