#pragma once
// One open track of the plug-in: libmpg123 decodes on a thread of its own into ALSA.
// Commands come from the player's thread; the decoding thread reports through the callback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "media/plugin/mv_plugin.h"

typedef struct mpg123_handle_struct mpg123_handle;

namespace quavern {

class DecoderSession {
  public:
    explicit DecoderSession(MvControl* control) : control_(control) {}
    ~DecoderSession();
    DecoderSession(const DecoderSession&) = delete;
    DecoderSession& operator=(const DecoderSession&) = delete;

    int open(const std::string& path); // stops what plays; reports duration and ready
    int play();                        // starts, or resumes when paused
    int pause();
    int stop(); // returns once the thread has ended; reports stopped
    int seek(std::uint32_t ms);
    void set_volume(int percent) { volume_ = percent < 0 ? 0 : percent; }
    void set_mute(bool on) { muted_ = on; }
    void poll(); // reports the position

  private:
    void run();
    void report_state(int state);
    void report(int mask, int state);
    void end_thread();
    void close_decoder();
    bool apply_seek(std::uint32_t ms); // decoder owner only
    void scale(std::int16_t* samples, std::size_t count) const;
    std::uint32_t duration_ms() const;

    MvControl* control_;
    mpg123_handle* mh_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
    std::uint32_t duration_ = 0;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false; // guarded by mutex_
    bool pause_requested_ = false;
    bool seek_pending_ = false;
    std::uint32_t seek_target_ = 0;

    std::atomic<bool> running_{false};
    std::atomic<std::uint32_t> position_{0};
    std::atomic<int> volume_{100};
    std::atomic<bool> muted_{false};
};

} // namespace quavern
