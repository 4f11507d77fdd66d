// Loading the decoder plug-in, issuing its commands and taking its status reports.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/install_dirs.h"
#include "media/player.h"
#include "media/player_internal.h"
#include "media/player_priority.h"

#ifndef QUAVERN_PLUGIN_DIR
#define QUAVERN_PLUGIN_DIR "/usr/local/lib/quavern"
#endif
#ifndef QUAVERN_PLUGIN_RELDIR
#define QUAVERN_PLUGIN_RELDIR "lib/quavern"
#endif

namespace quavern {

namespace {

// This is the file name find_media_plugin looks for in each folder.
constexpr char plugin_name[] = "mpegaudio_noph.so";

bool readable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// This is the deleter held by app.player.plugin_owner. The plug-in's release function, when
// present, runs before the path copied in LoadDll is freed and the MediaPlugin is deleted.
void release_plugin(void* p) {
    auto* plugin = static_cast<MediaPlugin*>(p);
    if (plugin->control.functions && plugin->control.functions->release)
        plugin->control.functions->release(&plugin->control);
    // The library itself stays loaded for the life of the process.
    std::free(plugin->control.path);
    delete plugin;
}

} // namespace

MediaPlugin* media_plugin(App& app) {
    return static_cast<MediaPlugin*>(app.player.plugin);
}

std::string find_media_plugin() {
    // Folders are searched in this order: the program's folder, then ../lib/quavern beside it,
    // then QUAVERN_PLUGIN_DIR. The first readable file wins, and dir is joined directly to the
    // name.
    std::string dir = program_dir();
    if (!dir.empty()) {
        if (readable(dir + plugin_name)) return dir + plugin_name;
        // An installed tree under any prefix: <prefix>/bin/quavern beside <prefix>/lib/...
        std::string beside = dir + "../" QUAVERN_PLUGIN_RELDIR "/" + plugin_name;
        if (readable(beside)) return beside;
    }
    std::string installed = std::string(QUAVERN_PLUGIN_DIR) + "/" + plugin_name;
    if (readable(installed)) return installed;
    return plugin_name; // left to the loader's own search, which reports why it failed
}

int LoadDll(const std::string& path, MvControl& control) {
    // The copy becomes control.path on success and is freed on every failure return.
    char* copy = strdup(path.c_str());
    if (!copy) {
        std::fprintf(stderr, "LoadDll(): no memory\n");
        return -1;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, " LoadDll(): dlopen(\"%s\") failed (%s)\n", path.c_str(),
                     why ? why : "");
        std::free(copy);
        return -1;
    }
    control.flags[0] = 1;
    control.path = copy;
    // Clearing any earlier error lets the dlerror call after dlsym report that lookup's own
    // failure.
    dlerror();
    auto init = reinterpret_cast<MvInitFunction>(dlsym(handle, "MvInit"));
    if (!init) {
        const char* why = dlerror();
        std::fprintf(stderr, "LoadDll(): MvInit not found in \"%s\" (%s)\n", path.c_str(),
                     why ? why : "");
    } else {
        auto get = reinterpret_cast<MvSettingFunction>(dlsym(handle, "MvGetMpSetting"));
        auto get_default =
            reinterpret_cast<MvSettingFunction>(dlsym(handle, "MvGetMpDefaultSetting"));
        // Settings come from MvGetMpSetting. The default getter fills them when the first getter
        // is missing or returns 0.
        if ((!get || get(&control.settings) == 0) && get_default) get_default(&control.settings);
        if (init(&control) == 0) {
            // The library stays open, with its handle stored, only when MvInit returns zero.
            control.handle = handle;
            return 0;
        }
        std::fprintf(stderr, "LoadDll(): MvInit() in \"%s\" failed\n", path.c_str());
    }
    // Every failure after dlopen ends here: control.path is cleared, the library is closed and the
    // copy is freed.
    control.path = nullptr;
    dlclose(handle);
    std::free(copy);
    return -1;
}

int load_media_plugin(App& app) {
    return load_media_plugin_from(app, find_media_plugin());
}

int load_media_plugin_from(App& app, const std::string& path) {
    // Calling this again once a plug-in is loaded does nothing and reports success.
    if (app.player.plugin) return 0;
    auto* plugin = new MediaPlugin;
    // Commands run one priority step above the program.
    app.player.priority = thread_priority() - 1;
    MvControl& c = plugin->control;
    c.priority = app.player.priority;
    c.on_status = on_player_status;
    // on_player_status finds the PlayerState through user.
    c.user = &app.player;
    c.flags[0] = c.flags[1] = 1;
    // On failure app.player.plugin stays null, so media_plugin reports none.
    if (LoadDll(path, c) != 0) {
        delete plugin;
        return -1;
    }
    app.player.plugin = plugin;
    // Resetting plugin_owner runs release_plugin on the loaded plug-in.
    app.player.plugin_owner = {plugin, release_plugin};
    app.view->set_maximum("sl_player", 100);
    // The volume slider spans 0..100 and starts at the volume stored in the plug-in's settings.
    app.view->set_value("sl_player", player_volume(app));
    return 0;
}

void unload_media_plugin(App& app) {
    // Resetting the owner runs release_plugin; the raw pointer and the status are cleared after
    // it.
    app.player.plugin_owner.reset();
    app.player.plugin = nullptr;
    app.player.status = player_status::stopped;
}

int player_volume(App& app) {
    MediaPlugin* plugin = media_plugin(app);
    return plugin ? plugin->control.settings.words[mv_volume_word] : 0;
}

int issue_command(App& app, int code, MvParams* params, const char* url) {
    MediaPlugin* plugin = media_plugin(app);
    // Returns -1 when there is no plug-in or it exposes no command function.
    if (!plugin || !plugin->control.functions || !plugin->control.functions->command) return -1;
    // urls is a one-entry list ended by null, passed only when a URL is given.
    const char* urls[2] = {url, nullptr};
    MvCommand command{};
    command.code = code;
    command.control = &plugin->control;
    command.urls = url ? urls : nullptr;
    command.hostname = std::getenv("HOSTNAME");
    command.photon = std::getenv("PHOTON");
    command.params = params;
    // Open, mute, seek and volume carry fixed flag values, and other commands send 0.
    switch (code) {
    case mv_open:
    case mv_mute:
        command.flags = 2048;
        break;
    case mv_seek:
        command.flags = 3072;
        break;
    case mv_volume:
        command.flags = 4;
        break;
    default:
        break;
    }
    // The thread's priority changes only for the command call and is restored when raise leaves
    // scope.
    PriorityRaise raise(app.player.priority);
    return plugin->control.functions->command(&command);
}

// May run on the plug-in's thread: it only stores single words.
void on_player_status(MvControl* control, int32_t mask, const MvStatus* status) {
    if (!control || !status) return;
    auto& p = *static_cast<PlayerState*>(control->user);
    if (mask & mv_mask_state) {
        // Closed and error always mark the song as ended. Stopped does so only when coming from
        // playing, so stopping a paused track is not taken as its end.
        switch (status->state) {
        case mv_state_closed:
        case mv_state_error:
            p.status = player_status::stopped;
            p.song_ended = true;
            break;
        case mv_state_stopped:
            if (p.status == player_status::playing) p.song_ended = true;
            p.status = player_status::stopped;
            break;
        case mv_state_paused:
            p.status = player_status::paused;
            break;
        case mv_state_playing:
            p.status = player_status::playing;
            // A start of play sets refresh to restart, replacing whatever was pending.
            p.refresh = player_refresh::restart;
            break;
        default:
            break;
        }
    }
    if (mask & mv_mask_duration) p.duration_ms = int(status->duration);
    if ((mask & mv_mask_position) && p.duration_ms != 0) {
        // The plug-in's elapsed time is scaled to the track's length: a duration of 200000,
        // elapsed 50000 and a length of 180000 give 45000.
        int at = int(double(status->elapsed) / double(p.duration_ms) * p.track_length_ms);
        if (at != p.position_ms) {
            p.position_ms = at;
            int none = player_refresh::none;
            // A position refresh is requested only when none is pending, so a pending restart is
            // not overwritten.
            p.refresh.compare_exchange_strong(none, player_refresh::position);
        }
    }
}

} // namespace quavern
