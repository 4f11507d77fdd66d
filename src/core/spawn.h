#pragma once
// Starts a program without a shell and without waiting for it; no zombies are left.
#include <string>
#include <vector>

namespace quavern {

// argv[0] is the program path. Returns 0 when started, -1 when it could not be.
int spawn_detached(const std::vector<std::string>& argv);
// The same for a program whose argv[0] differs from its path (argv[0] a bare name).
int spawn_detached_as(const std::string& program, const std::vector<std::string>& argv);
// Opens an address or a directory with the desktop's handler (xdg-open).
int open_with_desktop(const std::string& target);

}  // namespace quavern
