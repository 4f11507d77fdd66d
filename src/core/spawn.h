#pragma once
// Starts a program without a shell and without waiting for it; no zombies are left.
#include <string>
#include <vector>

namespace quavern {

// argv[0] is the program path. Returns 0 when started, -1 when it could not be.
int spawn_detached(const std::vector<std::string>& argv);
// The same for a program whose argv[0] differs from its path (argv[0] a bare name).
int spawn_detached_as(const std::string& program, const std::vector<std::string>& argv);
// The same, and *pid receives the child's pid (0 when none was started). Such a child is
// watched until it is reaped, so terminate_child can tell it from a stranger with its pid.
int spawn_detached_as(const std::string& program, const std::vector<std::string>& argv, int* pid);
// Sends SIGTERM to a child started with a pid above, unless it has already ended and been
// reaped; true when the signal was sent.
bool terminate_child(int pid);
// True while such a child has not been reaped.
bool child_running(int pid);
// Opens an address or a directory with the desktop's handler (xdg-open).
int open_with_desktop(const std::string& target);

} // namespace quavern
