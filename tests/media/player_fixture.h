#pragma once
// Test helpers for the player: a recording stand-in for the decoder plug-in, MP3 fixtures made
// with lame, and an ALSA configuration whose default device writes raw PCM to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "media/player_internal.h"

namespace quavern::test {

// Stands in for the plug-in: records every command; tests report states through the callback.
struct FakePlugin {
    struct Sent {
        int code;
        std::string url;
        MvParams params;
        bool had_params;
    };
    static inline std::vector<Sent> sent;
    static int32_t command(const MvCommand* c) {
        sent.push_back({c->code, c->urls && c->urls[0] ? c->urls[0] : "",
                        c->params ? *c->params : MvParams{}, c->params != nullptr});
        return 0;
    }
    static inline const MvFunctions functions{1, nullptr, command};

    explicit FakePlugin(App& app) : app(app) {
        sent.clear();
        plugin.control.functions = &functions;
        plugin.control.on_status = on_player_status;
        plugin.control.user = &app.player;
        plugin.control.settings.words[mv_volume_word] = 80;
        app.player.plugin = &plugin;
    }
    ~FakePlugin() { app.player.plugin = nullptr; }

    void report(int state) {
        MvStatus s{state, 0, 0};
        on_player_status(&plugin.control, mv_mask_state, &s);
    }
    void report_duration(uint32_t d) {
        MvStatus s{0, d, 0};
        on_player_status(&plugin.control, mv_mask_duration, &s);
    }
    void report_elapsed(uint32_t e) {
        MvStatus s{0, 0, e};
        on_player_status(&plugin.control, mv_mask_position, &s);
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (auto& s : sent)
            out.push_back(s.code);
        return out;
    }

    App& app;
    MediaPlugin plugin;
};

inline void add_entry(App& app, const std::string& path, int length_ms) {
    auto e = std::make_unique<PlayListEntry>();
    e->path = path;
    e->length_ms = length_ms;
    app.playlist.entries.push_back(std::move(e));
}

// A 16-bit PCM sine; amplitude 0 gives silence.
inline void write_sine_wav(const std::string& path, double seconds, int rate = 44100,
                           int channels = 2, double amplitude = 12000) {
    auto frames = std::uint32_t(seconds * rate);
    std::uint32_t data = frames * channels * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(data);
    for (std::uint32_t i = 0; i < frames; ++i) {
        auto v = std::int16_t(amplitude * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            u16(std::uint16_t(v));
    }
}

// Encodes with lame at 128 kbit/s; true when the MP3 was made.
inline bool make_mp3(const std::string& mp3, double seconds, double amplitude = 12000) {
    std::string wav = mp3 + ".wav";
    write_sine_wav(wav, seconds, 44100, 2, amplitude);
    std::string cmd = "lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
    bool ok = std::system(cmd.c_str()) == 0 && std::filesystem::exists(mp3);
    std::filesystem::remove(wav);
    return ok;
}

// Makes HOME's .asoundrc route the default device to `sink` (a path, or "|command").
inline void write_asoundrc(const std::string& home, const std::string& sink) {
    std::ofstream(home + "/.asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                       << sink << "\"; format \"raw\" }\n";
}

inline std::vector<std::int16_t> read_samples(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

inline int peak(const std::vector<std::int16_t>& samples, std::size_t from = 0,
                std::size_t to = SIZE_MAX) {
    int p = 0;
    for (std::size_t i = from; i < samples.size() && i < to; ++i)
        p = std::max(p, std::abs(int(samples[i])));
    return p;
}

inline std::string plugin_path() {
    return std::string(QUAVERN_BINARY_DIR) + "/mpegaudio_noph.so";
}

} // namespace quavern::test
