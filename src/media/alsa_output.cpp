/*
 * Plays PCM through ALSA. open always starts with close, then configures one playback handle and
 * records the frame size that write uses to step through its data. drop re-prepares the handle so
 * it can take more writes, and close releases it.
 */
#include "media/alsa_output.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>

namespace quavern {

namespace {

void quiet_handler(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void silence_alsa_errors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quiet_handler); });
}

int AlsaOutput::open(PcmFormat format, unsigned rate, unsigned channels,
                     const std::string& device) {
    close();
    silence_alsa_errors();
    // This is checked before the device is touched, so a zero rate or channel count gives -2 with
    // nothing left open.
    if (channels == 0 || rate == 0) return -2;
    if (snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        pcm_ = nullptr;
        return -1;
    }
    snd_pcm_format_t f = format == PcmFormat::u8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // Half a second of buffer: enough to ride out a busy main thread.
    if (snd_pcm_set_params(pcm_, f, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 500000) < 0) {
        close();
        return -2;
    }
    // Bytes per interleaved frame, 4 for stereo s16_le; write multiplies by it to find where the
    // unwritten frames start.
    frame_bytes_ = channels * (format == PcmFormat::u8 ? 1 : 2);
    return 0;
}

long AlsaOutput::write(const void* data, std::size_t frames) {
    if (!pcm_) return -1;
    auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    // Underrun recoveries are counted across the whole call; after eight, the write gives up with
    // -1 rather than loop without end.
    int recoveries = 0;
    while (done < frames) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p + done * frame_bytes_, frames - done);
        if (n == -EAGAIN || n == -EINTR) continue;
        if (n == -EPIPE || n == -ESTRPIPE) {
            // Underrun (or resume after suspend): prepare again and write the rest.
            if (++recoveries > 8 || snd_pcm_prepare(pcm_) < 0) return -1;
            continue;
        }
        if (n < 0) return -1;
        done += std::size_t(n);
    }
    return long(done);
}

void AlsaOutput::drain() {
    if (pcm_) snd_pcm_drain(pcm_);
}

void AlsaOutput::drop() {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    // Dropping leaves the handle stopped; preparing it at once lets the next write start without
    // going through underrun recovery.
    snd_pcm_prepare(pcm_);
}

bool AlsaOutput::pause(bool on) {
    if (!pcm_) return false;
    return snd_pcm_pause(pcm_, on ? 1 : 0) == 0;
}

void AlsaOutput::close() {
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    frame_bytes_ = 0;
}

} // namespace quavern
