// Pause through real ALSA. The default device writes into a FIFO that this test reads, so the
// plug-in can only play as fast as the test drains it and the track cannot end unseen: the pump
// loop takes at most one FIFO-full per round, so the decoder is never more than that ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/player.h"
#include "player_fixture.h"
#include "support/fixture.h"

namespace quavern::test {
namespace {

struct FifoSink : AppFixture {
    FifoSink() {
        setenv("HOME", home.str().c_str(), 1);
        fifo.open_reader();
        write_asoundrc(home.str(), fifo.path);
        song = home.str() + "/song.mp3";
        made = make_tone_mp3(song, 3.0);
        register_player_handlers(app);
    }
    // The plug-in stops before the FIFO loses its reader: a write into a FIFO nobody reads
    // would kill the test with SIGPIPE instead of letting it report a failure.
    ~FifoSink() { unload_media_plugin(app); }
    long drain() { return fifo.drain(); }
    // Drains and runs the pump until the condition holds; false after 20 s.
    template <class F> bool run_until(F done) {
        for (int i = 0; i < 4000; ++i) {
            fifo.drain(PcmFifo::capacity); // a reader that never keeps up with the decoder
            clock.advance(0.1);
            player_step(app, true);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void click(const char* widget) {
        UiEvent e;
        e.widget = widget;
        handle_event(app, e);
    }
    PcmFifo fifo{home.str() + "/pcm.fifo"};
    std::string song;
    bool made = false;
};

TEST(AlsaPause, PauseHoldsTheDeviceAndResumeLosesNothing) {
    FifoSink s;
    ASSERT_TRUE(s.made);
    ASSERT_GE(s.fifo.fd, 0);
    ASSERT_EQ(load_media_plugin_from(s.app, plugin_path()), 0);
    add_entry(s.app, s.song, 3000);
    s.click("bt_player_play");
    ASSERT_TRUE(s.run_until([&] {
        return s.app.player.status == player_status::playing && s.fifo.total > 100000 &&
               s.app.player.position_ms > 0;
    }));
    EXPECT_EQ(s.view.texts["lb_player_pnum"], "N:        1 / 1");
    EXPECT_EQ(s.view.texts["lb_player_time"].substr(11), " /      0:03");

    s.click("bt_player_pause");
    ASSERT_TRUE(s.run_until([&] { return s.app.player.status == player_status::paused; }))
        << "status " << s.app.player.status << " after " << s.fifo.total << " bytes";
    s.drain();
    int held_at = s.app.player.position_ms;
    // The FIFO is empty and read on: a decoder that went on would fill it again at once.
    long after_pause = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.clock.advance(0.1);
        player_step(s.app, true);
        after_pause += s.drain();
    }
    EXPECT_EQ(after_pause, 0); // the decoding thread waits: nothing more reaches the device
    EXPECT_EQ(s.app.player.position_ms, held_at);

    s.click("bt_player_pause"); // resumes
    ASSERT_TRUE(s.run_until([&] {
        return s.app.player.status == player_status::stopped && s.app.playlist.current == 0;
    }));
    s.drain();
    EXPECT_NEAR(double(s.fifo.total) / (44100 * 4), 3.0, 0.15);
}

} // namespace
} // namespace quavern::test
