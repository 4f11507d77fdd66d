/*
 * Finds the running program's folder through /proc/self/exe, and from it the sound folder,
 * preferring an installed copy beside the program.
 */
#include "core/install_dirs.h"

#include <unistd.h>

#ifndef QUAVERN_SOUND_DIR
#define QUAVERN_SOUND_DIR "/usr/share/quavern/sounds"
#endif
#ifndef QUAVERN_SOUND_RELDIR
#define QUAVERN_SOUND_RELDIR "share/quavern/sounds"
#endif

namespace quavern {

std::string program_dir() {
    char exe[4096];
    // readlink writes no NUL, so only its n bytes are used.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string dir(exe, std::size_t(n));
    return dir.erase(dir.rfind('/') + 1);
}

std::string sound_dir() {
    std::string here = program_dir(); // <prefix>/bin/
    if (here.size() > 1) {
        // Steps back over the last folder: "/opt/q/bin/" gives prefix "/opt/q/", and
        // "/opt/q/share/quavern/sounds" is tried when its quavern1.wav is readable.
        std::string prefix = here.substr(0, here.rfind('/', here.size() - 2) + 1);
        std::string installed = prefix + QUAVERN_SOUND_RELDIR;
        if (access((installed + "/quavern1.wav").c_str(), R_OK) == 0) return installed;
    }
    return QUAVERN_SOUND_DIR;
}

} // namespace quavern
