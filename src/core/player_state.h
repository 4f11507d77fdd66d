#pragma once
// The player: plug-in handle and the words its thread writes for the pump to read.
#include <atomic>

namespace quavern {

struct PlayerState {
    void* plugin = nullptr;  // loaded decoder plug-in, none in external mode
    bool advance = false;    // move on to the next entry when a song ends
    std::atomic<int> status{0};
    std::atomic<int> duration_ms{0};
    std::atomic<int> position_ms{0};
    std::atomic<bool> song_ended{false};
};

}  // namespace quavern
