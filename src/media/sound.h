#pragma once
// Short WAV sounds for events: 1 downloaded, 2 error, 3 message, 4 connected, 5 disconnected.
namespace quavern {

struct App;

// Plays the sound now; start-up installs it as app.hooks.play_sound.
void play_sound_event(App& app, int number);

}  // namespace quavern
