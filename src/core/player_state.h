#pragma once
// The player: plug-in handle and the words its thread writes for the pump to read.
#include <atomic>
#include <memory>

namespace quavern {

// Values of PlayerState::status.
namespace player_status {
inline constexpr int stopped = 10, paused = 11, playing = 12, starting = 13;
}

// Values of PlayerState::refresh: nothing to show, the position moved, a track (re)started.
namespace player_refresh {
inline constexpr int none = 0, position = 1, restart = 2;
}

struct PlayerState {
    void* plugin = nullptr; // loaded decoder plug-in, none in external mode
    bool advance = false;   // move on to the next entry when a song ends
    // Written by the plug-in's status callback (possibly on its thread), read by the pump.
    std::atomic<int> status{player_status::stopped};
    std::atomic<int> duration_ms{0}; // the plug-in's own units
    std::atomic<int> position_ms{0}; // within the track, scaled to the entry's length
    std::atomic<bool> song_ended{false};
    std::atomic<int> refresh{player_refresh::none};
    std::atomic<int> track_length_ms{0}; // the entry's length, read by the callback

    // Main thread only.
    bool seeking = false;
    int shown_position_ms = 0;
    int priority = 0; // nice value the plug-in's commands run at
    bool muted = false;
    int external_pid = 0; // the external player started last, 0 when none

    // Releases the plug-in's session with the application; declared last so it goes first.
    std::unique_ptr<void, void (*)(void*)> plugin_owner{nullptr, nullptr};
};

} // namespace quavern
