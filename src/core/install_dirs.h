#pragma once
// Where the program finds what is installed with it. An installed tree is found relative to
// the running program, so it works under any prefix; a build tree uses the folders it was
// configured with.
#include <string>

namespace quavern {

// The running program's folder with a trailing "/", or "" when it cannot be told.
std::string program_dir();
// The folder of quavern1..5.wav: the installed copies beside the program when they are
// there, otherwise the folder chosen at configure time.
std::string sound_dir();

} // namespace quavern
