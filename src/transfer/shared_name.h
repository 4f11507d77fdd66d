#pragma once
// The name other users see for a shared file.
#include <string>

namespace quavern {

// `relative` is the file's path below the shared folder ("Artist/Album/01.mp3"). Other users'
// names look like Windows paths, so ours do too; the local folder's own path is never shown.
std::string shared_name(const std::string& relative);

} // namespace quavern
