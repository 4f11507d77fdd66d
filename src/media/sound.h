#pragma once
// Short WAV sounds for events: 1 downloaded, 2 error, 3 message, 4 connected, 5 disconnected.
namespace quavern {

struct App;

void play_sound(App& app, int number);

}  // namespace quavern
