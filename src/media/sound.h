#pragma once
// Short WAV sounds for events: 1 downloaded, 2 error, 3 message, 4 connected, 5 disconnected.
#include <cstdint>
#include <cstdio>
#include <string>

namespace quavern {

struct App;

// Plays the sound now; start-up installs it as app.hooks.play_sound.
void play_sound_event(App& app, int number);

// Plays one WAV file through the default device and returns when it has played: 0, or -1
// device, -2 file, -3 not a RIFF/WAVE file or no usable format, -5 parameters refused,
// -8 a write failed. Runs on a sound thread of its own.
int play_wav_file(const std::string& path);

// Reads chunk headers from the stream's position; the size of the first chunk named id, with
// the stream at its data, or 0 at the end of the file.
std::uint32_t find_riff_chunk(std::FILE* stream, const char id[4]);

} // namespace quavern
