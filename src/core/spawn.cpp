#include "core/spawn.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace quavern {

namespace {

// Children whose pid a caller kept, until the reaper reaps them. Reaping and signalling
// exclude each other through the lock, so a watched pid still names our child (running or
// a zombie) and never a process that was given the pid after ours ended.
constexpr int watch_capacity = 32;
std::atomic<int> watched[watch_capacity];
std::atomic_flag watch_lock = ATOMIC_FLAG_INIT;

void lock_watch() {
    while (watch_lock.test_and_set(std::memory_order_acquire)) {
    }
}

void unlock_watch() {
    watch_lock.clear(std::memory_order_release);
}

// Outside the handler: SIGCHLD is blocked on this thread first, so the handler cannot spin
// on a lock its own thread holds; on another thread it waits for the short hold to end.
class WatchGuard {
  public:
    WatchGuard() {
        sigset_t chld;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &chld, &old_mask);
        lock_watch();
    }
    ~WatchGuard() {
        unlock_watch();
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    }
    WatchGuard(const WatchGuard&) = delete;
    WatchGuard& operator=(const WatchGuard&) = delete;
    sigset_t old_mask;
};

std::atomic<int>* slot_of(int pid) {
    for (auto& w : watched)
        if (w.load(std::memory_order_relaxed) == pid) return &w;
    return nullptr;
}

// Children are reaped as they end so none is left behind as a zombie.
void reap_children(int) {
    int saved = errno;
    lock_watch();
    pid_t pid;
    while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0)
        if (auto* w = slot_of(pid)) w->store(0, std::memory_order_relaxed);
    unlock_watch();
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

std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

int spawn_child(const std::string& program, const std::vector<std::string>& argv, bool watch,
                int* pid) {
    if (pid) *pid = 0;
    if (argv.empty() || program.empty()) return -1;
    install_reaper();
    auto args = c_args(argv);
    // Held until the pid is recorded: a child that ends at once is reaped only afterwards.
    WatchGuard guard;
    // The child starts as if from a shell: no signal blocked, and the signals this program
    // ignores (SIGPIPE and others) back at their defaults, or a player would never die of a
    // closed pipe.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int rc = posix_spawn(&child, program.c_str(), nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return -1;
    // A full table leaves the child unwatched: it is then never signalled.
    if (watch)
        if (auto* free_slot = slot_of(0)) free_slot->store(child, std::memory_order_relaxed);
    if (pid) *pid = child;
    return 0;
}

} // namespace

int spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    return spawn_detached_as(argv[0], argv);
}

int spawn_detached_as(const std::string& program, const std::vector<std::string>& argv) {
    return spawn_child(program, argv, false, nullptr);
}

int spawn_detached_as(const std::string& program, const std::vector<std::string>& argv, int* pid) {
    return spawn_child(program, argv, true, pid);
}

bool terminate_child(int pid) {
    if (pid <= 0) return false;
    WatchGuard guard;
    return slot_of(pid) && kill(pid, SIGTERM) == 0;
}

bool child_running(int pid) {
    if (pid <= 0) return false;
    WatchGuard guard;
    return slot_of(pid) != nullptr;
}

int open_with_desktop(const std::string& target) {
    return spawn_detached({"/usr/bin/xdg-open", target});
}

} // namespace quavern
