// The decoder plug-in (mpegaudio_noph.so, loaded as the player loads it) on MP3 bytes from
// anywhere, played into real ALSA: the default device is a file sink over the null device, so
// no sound card is needed and the whole output path runs. Odd first bytes also seek while the
// track plays. Every input must end in "stopped" or "error" (a hang is a finding).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "media/player_internal.h"
#include "support/alsa_sink.h"
#include "support/fixture.h"

using namespace quavern;

namespace {

std::atomic<int> state{-1};

void on_status(MvControl*, int32_t mask, const MvStatus* s) {
    if (mask & mv_mask_state) state = s->state;
}

// Loaded once: ALSA reads its configuration once per process, and the plug-in stays.
MvControl* plugin(const std::string& home) {
    static MvControl control{};
    static bool loaded = [&] {
        test::write_asoundrc(home, "/dev/null");
        setenv("HOME", home.c_str(), 1);
        control.on_status = on_status;
        return LoadDll(std::string(QUAVERN_BINARY_DIR) + "/mpegaudio_noph.so", control) == 0;
    }();
    return loaded ? &control : nullptr;
}

bool settled() {
    int s = state;
    return s == mv_state_stopped || s == mv_state_error;
}

// Waits for the end of the track; false after 20 s.
bool wait_for_end() {
    for (int i = 0; i < 20000 && !settled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return settled();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::TempDir dir;
    MvControl* control = plugin(dir.str());
    if (!control) __builtin_trap(); // the plug-in must load for this target to mean anything
    std::string path = dir.str() + "/track.mp3";
    test::write_bytes(path, std::string(reinterpret_cast<const char*>(data), size));
    std::string url = "file://" + path;
    const char* urls[2] = {url.c_str(), nullptr};
    MvCommand c{};
    c.control = control;
    c.urls = urls;
    state = -1;
    c.code = mv_open;
    control->functions->command(&c);
    if (state != mv_state_error) {
        c.code = mv_play;
        if (control->functions->command(&c) == 0) {
            if (size > 1 && (data[0] & 1)) {
                MvParams params{};
                params.seek_target = std::uint32_t(data[1]) * 50;
                c.code = mv_seek;
                c.params = &params;
                control->functions->command(&c);
                c.params = nullptr;
            }
            if (!wait_for_end()) __builtin_trap();
        }
    }
    c.code = mv_stop;
    control->functions->command(&c);
    ::unlink(path.c_str());
    return 0;
}
