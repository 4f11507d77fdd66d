#pragma once
// Test helpers for the player: a recording stand-in for the decoder plug-in, the player's
// tone MP3, and reading back what reached the ALSA device.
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
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app.h"
#include "media/player_internal.h"
#include "support/alsa_sink.h"
#include "support/mp3_fixtures.h"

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

// The player tests' song: a 440 Hz tone at 12000 of 32767, so the samples that reach the
// device can be checked. True when it was made.
inline bool make_tone_mp3(const std::string& path, double seconds) {
    Mp3Options tone;
    tone.amplitude = 12000.0 / 32767.0;
    std::size_t slash = path.rfind('/');
    try {
        make_mp3(path.substr(0, slash), path.substr(slash + 1), seconds, tone);
        return true;
    } catch (const std::exception&) {
        return false;
    }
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
