#include "core/spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace quavern {

namespace {

// Children are reaped as they end so none is left behind as a zombie.
void reap_children(int) {
    int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

void install_reaper() {
    static bool installed = false;
    if (installed) return;
    struct sigaction sa {};
    sa.sa_handler = reap_children;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    installed = true;
}

}  // namespace

int spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    return spawn_detached_as(argv[0], argv);
}

int spawn_detached_as(const std::string& program, const std::vector<std::string>& argv) {
    if (argv.empty() || program.empty()) return -1;
    install_reaper();
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    return rc == 0 ? 0 : -1;
}

int open_with_desktop(const std::string& target) {
    return spawn_detached({"/usr/bin/xdg-open", target});
}

}  // namespace quavern
