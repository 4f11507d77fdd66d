/*
 * Plays one MP3 track: open() builds an mpg123 decoder that always yields 16-bit signed samples,
 * and play() starts run() on a thread that decodes blocks, scales them for volume and mute, and
 * writes them to an ALSA device only that thread holds. Player commands reach the thread through
 * flags guarded by mutex_ and signalled on wake_. Position and running state are atomics, so
 * report() reads them from either thread. end_thread() must precede close_decoder(), because the
 * thread reads mh_ until it is joined.
 */
#include "media/plugin/decoder_session.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/alsa_output.h"

namespace quavern {

namespace {

// Decoded bytes per block handed to ALSA: about 46 ms of CD-quality stereo.
constexpr std::size_t block_bytes = 8192;

// Accepting only signed 16-bit output, mono or stereo, at every rate the library lists lets run()
// always open the device as s16_le and scale samples as int16_t.
mpg123_handle* new_handle() {
#if MPG123_API_VERSION < 46
    // Below API version 46 the library needs mpg123_init before any handle; call_once runs it a
    // single time even when sessions open on several threads.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
#endif
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Always 16-bit signed samples, at whatever rate and channel count the file has.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return mh;
}

} // namespace

DecoderSession::~DecoderSession() {
    end_thread();
    close_decoder();
}

// Every status carries state, duration and position; the mask tells the player which of them this
// call is about.
void DecoderSession::report(int mask, int state) {
    if (!control_->on_status) return;
    MvStatus status{state, duration_, position_.load()};
    control_->on_status(control_, mask, &status);
}

void DecoderSession::report_state(int state) {
    report(mv_mask_state, state);
}

// The flag is set under the lock so a thread about to wait on wake_ cannot miss it; clearing all
// flags after the join keeps the next play() from starting paused or seeking.
void DecoderSession::end_thread() {
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stop_requested_ = pause_requested_ = seek_pending_ = false;
    running_ = false;
}

void DecoderSession::close_decoder() {
    if (mh_) {
        mpg123_close(mh_);
        mpg123_delete(mh_);
    }
    mh_ = nullptr;
    rate_ = 0;
    channels_ = 0;
    duration_ = 0;
    position_ = 0;
}

int DecoderSession::open(const std::string& path) {
    end_thread();
    close_decoder();
    report_state(mv_state_opening);
    mh_ = new_handle();
    int encoding = 0;
    if (!mh_ || mpg123_open(mh_, path.c_str()) != MPG123_OK ||
        mpg123_getformat(mh_, &rate_, &channels_, &encoding) != MPG123_OK || rate_ <= 0 ||
        channels_ <= 0) {
        close_decoder();
        report_state(mv_state_error);
        return -1;
    }
    off_t samples = mpg123_length(mh_);
    // mpg123_length counts samples per channel, or is negative when unknown, which leaves 0:
    // 441000 samples at 44100 Hz give 10000 ms.
    duration_ = samples > 0 ? std::uint32_t(std::int64_t(samples) * 1000 / rate_) : 0;
    report(mv_mask_duration, mv_state_ready);
    report_state(mv_state_ready);
    return 0;
}

int DecoderSession::play() {
    if (running_) {
        std::lock_guard lock(mutex_);
        pause_requested_ = false;
        wake_.notify_all();
        return 0;
    }
    if (!mh_) return -1;
    // A thread that ended by itself is still joinable and must be joined before thread_ is
    // assigned; no thread runs here, so the flags need no lock.
    if (thread_.joinable()) thread_.join();
    stop_requested_ = pause_requested_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return 0;
}

int DecoderSession::pause() {
    if (!running_) return -1;
    std::lock_guard lock(mutex_);
    pause_requested_ = true;
    wake_.notify_all();
    return 0;
}

int DecoderSession::stop() {
    // The decoder stays open after stopping, so play() resumes from the current position.
    bool had_track = mh_ != nullptr;
    end_thread();
    if (had_track) report_state(mv_state_stopped);
    return 0;
}

int DecoderSession::seek(std::uint32_t ms) {
    if (!mh_) return -1;
    std::lock_guard lock(mutex_);
    // While the thread runs it alone touches mh_, so the target is handed over; otherwise the seek
    // happens at once.
    if (running_) {
        seek_target_ = ms;
        seek_pending_ = true;
        wake_.notify_all();
    } else {
        apply_seek(ms);
    }
    return 0;
}

void DecoderSession::poll() {
    report(mv_mask_position, mv_state_playing);
}

bool DecoderSession::apply_seek(std::uint32_t ms) {
    // The target is clamped to a known duration and turned into a sample: 30000 ms at 44100 Hz is
    // sample 1323000.
    if (duration_ && ms > duration_) ms = duration_;
    off_t sample = off_t(std::int64_t(ms) * rate_ / 1000);
    if (mpg123_seek(mh_, sample, SEEK_SET) < 0) return false;
    position_ = ms;
    return true;
}

void DecoderSession::scale(std::int16_t* samples, std::size_t count) const {
    if (muted_) {
        std::memset(samples, 0, count * sizeof *samples);
        return;
    }
    // Above 100 samples are amplified and clamped: at 200, 20000 becomes 40000 and is stored as
    // 32767.
    int volume = volume_;
    if (volume == 100) return;
    for (std::size_t i = 0; i < count; ++i) {
        int v = samples[i] * volume / 100;
        samples[i] = std::int16_t(std::clamp(v, -32768, 32767));
    }
}

void DecoderSession::run() {
    // running_ is cleared before each error report, so the session already reads as idle when the
    // player hears of it.
    AlsaOutput out;
    if (out.open(PcmFormat::s16_le, unsigned(rate_), unsigned(channels_)) < 0) {
        running_ = false;
        report_state(mv_state_error);
        return;
    }
    report_state(mv_state_playing);
    std::vector<unsigned char> buffer(block_bytes);
    for (;;) {
        {
            // Requests are handled under the lock between blocks; decoding and writing run without
            // it, so commands never wait on the device.
            std::unique_lock lock(mutex_);
            if (pause_requested_ && !stop_requested_) {
                // A seek during the pause drops the queued audio and with it the device's paused
                // state, so held turns false and no unpause follows.
                bool held = out.pause(true);
                report_state(mv_state_paused);
                while (pause_requested_ && !stop_requested_) {
                    if (seek_pending_) {
                        seek_pending_ = false;
                        apply_seek(seek_target_);
                        out.drop();
                        held = false;
                    }
                    wake_.wait(lock);
                }
                if (held) out.pause(false);
                if (!stop_requested_) report_state(mv_state_playing);
            }
            if (stop_requested_) break;
            if (seek_pending_) {
                seek_pending_ = false;
                apply_seek(seek_target_);
                out.drop();
            }
        }
        std::size_t done = 0;
        int err = mpg123_read(mh_, buffer.data(), buffer.size(), &done);
        if (err == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh_, &rate, &channels, &encoding);
            // Only a change of rate or channels needs a new device; audio queued in the old format
            // is played out first.
            if (rate != rate_ || channels != channels_) {
                out.drain();
                rate_ = rate;
                channels_ = channels;
                if (out.open(PcmFormat::s16_le, unsigned(rate_), unsigned(channels_)) < 0) {
                    running_ = false;
                    report_state(mv_state_error);
                    return;
                }
            }
        }
        if (done > 0) {
            // done is in bytes: 8192 bytes of stereo are 4096 samples for scale and 2048 frames
            // for the device.
            scale(reinterpret_cast<std::int16_t*>(buffer.data()), done / 2);
            if (out.write(buffer.data(), done / out.frame_bytes()) < 0) {
                running_ = false;
                report_state(mv_state_error);
                return;
            }
            off_t at = mpg123_tell(mh_);
            // mpg123_tell gives the sample reached; 88200 at 44100 Hz reads as 2000 ms.
            if (at >= 0) position_ = std::uint32_t(std::int64_t(at) * 1000 / rate_);
        }
        if (err == MPG123_DONE) {
            // Played out and closed before the report, so the next track finds the device free.
            out.drain();
            out.close();
            running_ = false;
            report_state(mv_state_stopped);
            return;
        }
        if (err != MPG123_OK && err != MPG123_NEW_FORMAT) {
            running_ = false;
            report_state(mv_state_error);
            return;
        }
    }
    // Stopped on request: what is queued is dropped when the device closes.
    out.close();
}

} // namespace quavern
