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

// A click handled while a step hands events to the toolkit (the download loop) opens "This
// file already exist ?"; the server's ping that comes while it is up gets its pong.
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
        QTimer::singleShot(0, [&] {
            AskRequest r;
            r.parent = "wn_base";
            r.title = "Download";
            r.message = "This file already exist ?";
            r.button1 = "Yes";
            r.button2 = "No";
            answer = ask_dialog(f.app, r, nullptr);
        });
        process_events_guarded(f.app);
    });

    // Once the prompt is up the server pings; the prompt is answered at the pong or after 3 s.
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
        if (pong_while_open || since_ping.elapsed() > 3000)
            prompt->findChild<QPushButton*>("bt_ask2")->click();
    });
    watch.start(10);
    QElapsedTimer total;
    total.start();
    while (answer == -2 && total.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_TRUE(pinged);
    EXPECT_TRUE(pong_while_open);
    EXPECT_LT(since_ping.elapsed(), 1000);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(server.frames(), (std::vector<Frame>{{752, "bob"}}));
    f.view.disarm_input(server.program_fd());
}
