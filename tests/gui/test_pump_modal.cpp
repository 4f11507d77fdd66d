// The pump under the real Qt loop while a modal prompt waits on the user.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "app/pump.h"
#include "core/dialogs.h"
#include "gui_app.h"
#include "support/scripted_server.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// A prompt of the kind a click on a half-downloaded file opens; the button's number, -1 closed.
int ask_exists(App& app) {
    AskRequest r;
    r.parent = "wn_base";
    r.title = "Download";
    r.message = "This file already exist ?";
    r.button1 = "Yes";
    r.button2 = "No";
    return ask_dialog(app, r, nullptr);
}

// Every reading is a slice of the receive loop later, as on a machine where each frame takes
// that long: the loop hands the toolkit an event round between any two frames.
class SliceEachReading final : public Clock {
  public:
    std::time_t now() override { return std::time_t(ns_ / 1'000'000'000); }
    std::int64_t now_ns() override { return ns_ += event_slice_ns; }

  private:
    std::int64_t ns_ = 1'000'000'000LL * 1'000'000'000;
};

} // namespace

// A click handled in an event round that no step has under way opens "This file already
// exist ?"; the server's ping that comes while it is up gets its pong.
TEST(PumpModal, APromptOpenedInsideAnEventRoundLeavesTheServerServed) {
    GuiFixture f;
    SocketPeer server;
    f.app.nap.state = nap_logged_in;
    f.app.nap.kind = kind_server;
    f.app.nap.socket = server.program_fd();
    QTimer tick; // as the program wires its pump
    QObject::connect(&tick, &QTimer::timeout, [&] { pump(f.app); });
    tick.start(100);
    f.view.on_input = [&] { pump(f.app); };
    f.view.arm_input(server.program_fd());
    f.window.show();

    int answer = -2;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { answer = ask_exists(f.app); });
        process_events_guarded(f.app);
    });

    // Once the prompt is up the server pings; the prompt is answered at the pong, or after 30 s
    // when none comes (only a hang gets there).
    bool pinged = false, pong_while_open = false;
    QElapsedTimer since_ping;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* prompt = f.view.ask_window();
        if (!prompt) return;
        if (!pinged) {
            server.send_frame(751, "bob");
            pinged = true;
            since_ping.start();
            return;
        }
        pong_while_open = !server.frames().empty();
        if (pong_while_open || since_ping.elapsed() > 30000)
            prompt->findChild<QPushButton*>("bt_ask2")->click();
    });
    watch.start(10);
    QElapsedTimer total;
    total.start();
    while (answer == -2 && total.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_TRUE(pinged);
    EXPECT_TRUE(pong_while_open);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(server.frames(), (std::vector<Frame>{{752, "bob"}}));
    f.view.disarm_input(server.program_fd());
}

// A prompt opened between two frames of a burst, inside the connection step: the step cannot
// go on until the prompt closes, and the bytes still waiting must not wake the pump over and
// over meanwhile (a core at full load for as long as the prompt is up).
TEST(PumpModal, APromptOpenedInsideTheConnectionStepDoesNotSpinThePump) {
    SliceEachReading clock; // outlives the fixture that points at it
    GuiFixture f;
    SocketPeer server;
    f.app.nap.state = nap_logged_in;
    f.app.nap.kind = kind_server;
    f.app.nap.socket = server.program_fd();
    f.app.clock = &clock;
    int runs = 0;
    int answer = -2;
    auto open_prompt = [&] { answer = ask_exists(f.app); };
    bool started = false;
    f.view.on_input = [&] {
        ++runs;
        if (started) pump(f.app);
    };
    // As in the program, the socket stays armed after a read; the burst is taken by the
    // pump's timer run, and the prompt opens at the step's first event round.
    f.view.arm_input(server.program_fd());
    f.window.show();
    server.send_frame(404, "first");
    server.send_frame(751, "bob");
    QTimer::singleShot(0, [&] {
        started = true;
        QTimer::singleShot(0, open_prompt);
        pump(f.app);
    });

    int runs_at_open = -1;
    QElapsedTimer open_for;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* prompt = f.view.ask_window();
        if (!prompt) return;
        if (runs_at_open < 0) {
            EXPECT_TRUE(f.app.pump.busy & step_connection) << "the prompt opened inside the step";
            runs_at_open = runs;
            open_for.start();
            server.send_frame(751, "carol"); // more bytes wait in the socket from now on
        } else if (open_for.elapsed() > 300) {
            prompt->findChild<QPushButton*>("bt_ask2")->click();
        }
    });
    watch.start(10);
    QElapsedTimer total;
    total.start();
    int runs_while_open = -1;
    while (answer == -2 && total.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (runs_at_open >= 0) runs_while_open = runs - runs_at_open;
    }
    EXPECT_EQ(answer, 1);
    EXPECT_GE(runs_while_open, 0);
    EXPECT_LT(runs_while_open, 30) << runs_while_open; // not thousands
    // Once the prompt closed, the step goes on and the socket wakes the pump again: both pings
    // are answered.
    QElapsedTimer after;
    after.start();
    while (server.frames().size() < 2 && after.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(server.frames(), (std::vector<Frame>{{752, "bob"}, {752, "carol"}}));
    f.view.disarm_input(server.program_fd());
}
