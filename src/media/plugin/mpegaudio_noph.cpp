// Entry points of the decoder plug-in: MvInit hands back the function table whose third
// slot takes the player's numbered commands.
#include <cstring>
#include <string>

#include "media/plugin/decoder_session.h"
#include "media/plugin/mv_plugin.h"

using quavern::DecoderSession;

namespace {

// Full scale, so samples pass unchanged until the player sets another volume.
constexpr int32_t default_volume = 100;

// Null when the command or its control block is missing.
DecoderSession* session_of(const MvCommand* command) {
    if (!command || !command->control) return nullptr;
    return static_cast<DecoderSession*>(command->control->session);
}

// "file://<path>" names a local file; anything else is refused.
bool local_path(const char* url, std::string& path) {
    static constexpr char scheme[] = "file://";
    if (!url || std::strncmp(url, scheme, sizeof scheme - 1) != 0) return false;
    path = url + sizeof scheme - 1;
    return !path.empty();
}

// Returns the session's own result, or -1 for an unknown code or missing parameters.
int32_t run_command(const MvCommand* command) {
    if (!command) return -1;
    DecoderSession* session = session_of(command);
    if (!session) return -1;
    switch (command->code) {
    case mv_open: {
        std::string path;
        // Only the first URL is used.
        if (!command->urls || !local_path(command->urls[0], path)) return -1;
        return session->open(path);
    }
    case mv_stop:
        return session->stop();
    case mv_play:
        return session->play();
    case mv_pause:
        return session->pause();
    case mv_seek:
        return command->params ? session->seek(command->params->seek_target) : -1;
    case mv_volume:
        if (!command->params) return -1;
        session->set_volume(command->params->settings.words[mv_volume_word]);
        // The new volume is copied back into the control block so the player's settings match what
        // plays.
        command->control->settings.words[mv_volume_word] =
            command->params->settings.words[mv_volume_word];
        return 0;
    case mv_poll:
        session->poll();
        return 0;
    case mv_mute:
        if (!command->params) return -1;
        session->set_mute(command->params->value != 0);
        return 0;
    default:
        return -1;
    }
}

// Deleting the session joins its decoding thread and closes the decoder before the pointer is
// cleared.
void release(MvControl* control) {
    if (!control) return;
    delete static_cast<DecoderSession*>(control->session);
    control->session = nullptr;
}

const MvFunctions functions = {1, release, run_command};

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t MvGetMpSetting(MvSettings*) {
    return 0;
}

// Returns 1 once the defaults are filled, with every word zero but the volume.
__attribute__((visibility("default"))) int32_t MvGetMpDefaultSetting(MvSettings* settings) {
    if (!settings) return -1;
    std::memset(settings, 0, sizeof *settings);
    settings->words[mv_volume_word] = default_volume;
    return 1;
}

__attribute__((visibility("default"))) int32_t MvInit(MvControl* control) {
    // A control block that already has a session is refused, so a second call cannot replace a
    // live one.
    if (!control || control->session) return -1;
    // Failing allocation returns -1 instead of throwing across the C interface.
    auto* session = new (std::nothrow) DecoderSession(control);
    if (!session) return -1;
    session->set_volume(control->settings.words[mv_volume_word]);
    control->session = session;
    control->functions = &functions;
    return 0;
}
}
