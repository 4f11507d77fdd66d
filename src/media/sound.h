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

struct WavFormat {
    unsigned channels = 0;
    std::uint32_t rate = 0;
    unsigned bits = 0;
    std::uint32_t data_bytes = 0; // as the "data" chunk states; the file may hold fewer
};

// Reads the header, the "fmt " chunk and the "data" chunk's header, leaving the stream at the
// samples: 0, or -3 when this is no RIFF/WAVE file or its "fmt " chunk is missing or short.
// A file without "data" reads as 0 with no bytes to play.
int read_wav_header(std::FILE* stream, WavFormat& format);

// Reads chunk headers from the stream's position; the size of the first chunk named id, with
// the stream at its data, or 0 at the end of the file.
std::uint32_t find_riff_chunk(std::FILE* stream, const char id[4]);

} // namespace quavern
