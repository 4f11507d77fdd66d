#pragma once
// PCM playback through ALSA's "default" device: open with format, rate and channels, write
// interleaved frames in blocks (re-preparing after an underrun), then drain or drop.
#include <cstddef>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace quavern {

enum class PcmFormat { u8, s16_le };

class AlsaOutput {
  public:
    AlsaOutput() = default;
    ~AlsaOutput() { close(); }
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    // 0, or -1 when the device cannot be opened, -2 when it refuses the parameters.
    int open(PcmFormat format, unsigned rate, unsigned channels,
             const std::string& device = "default");
    // Writes whole frames; returns the frames accepted, or -1 on an error it cannot recover.
    long write(const void* data, std::size_t frames);
    void drain(); // plays out what is queued
    void drop();  // discards what is queued, ready for new data
    // Holds or resumes the device where it can pause; false when it cannot (a later write
    // then finds an underrun and prepares the device again).
    bool pause(bool on);
    void close();
    bool is_open() const { return pcm_ != nullptr; }
    std::size_t frame_bytes() const { return frame_bytes_; }

  private:
    snd_pcm_t* pcm_ = nullptr;
    std::size_t frame_bytes_ = 0;
};

// ALSA prints its errors on stderr by default; the program reports its own.
void silence_alsa_errors();

} // namespace quavern
