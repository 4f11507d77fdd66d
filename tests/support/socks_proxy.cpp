/*
 * Starts a SOCKS server program as a child process on a random loopback port and keeps it for the
 * life of the object. dante and microsocks each build a Command that turns a port into an argv
 * (dante also writes its config file for that port). start then tries up to 10 ports, launching
 * the program with its stdout and stderr captured in a file under dir_. The server counts as ready
 * only when /proc shows a listening socket on the port that the child itself holds. If the child
 * exits or another process owns the port, the child is stopped and another port is tried. stop
 * sends SIGTERM, then SIGKILL after about two seconds, and reaps the child.
 */
#include "support/socks_proxy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

extern char** environ;

namespace quavern::test {

namespace {

// Below the kernel's ephemeral range, so no socket bound to port 0 elsewhere can take it.
int pick_port() {
    // Seeded once per process from random_device and shared by all calls.
    static std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<int>(20000, 32000)(random);
}

// The inode of the socket listening on 127.0.0.1:port, or 0.
unsigned long listener_inode(int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    // Skips the header line of /proc/net/tcp.
    std::getline(tcp, line);
    char local[64], state[8];
    while (std::getline(tcp, line)) {
        unsigned long inode = 0;
        // Reads the local address, the state and the inode, skipping the fields between them;
        // lines that do not match are passed over.
        if (std::sscanf(line.c_str(), "%*d: %63s %*s %7s %*s %*s %*s %*s %*s %lu", local, state,
                        &inode) != 3)
            continue;
        char wanted[32];
        // The port is written as four upper-case hex digits, so port 20000 is matched as
        // 0100007F:4E20; state 0A marks a listening socket.
        std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
        if (std::string(local) == wanted && std::string(state) == "0A") return inode;
    }
    return 0;
}

// True when process `pid` holds the socket with that inode.
bool holds_socket(pid_t pid, unsigned long inode) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[64];
        // readlink does not end its text with a null, so only the n bytes it returned are compared
        // with socket:[inode].
        ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, std::size_t(n)) == wanted) found = true;
    }
    ::closedir(d);
    return found;
}

} // namespace

SocksProxy::~SocksProxy() {
    stop();
}

void SocksProxy::stop() {
    // pid_ is -1 before a launch and after a reap, so repeated calls, including the destructor's,
    // do nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waits up to 200 rounds of 10 ms for the child to exit after SIGTERM before killing it
    // outright.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

bool SocksProxy::launch(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to out_path_, truncated on each launch, and stderr is duplicated
    // onto it, so start can quote both when every port fails.
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn takes argv[0] as a path and does not search PATH; the environment is passed on
    // unchanged.
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

// Ready once the server itself listens on its port. A port that turns out to be taken makes
// the server exit (or never listen), and it starts again on another.
bool SocksProxy::start(const Command& command, std::string& why_not) {
    out_path_ = (dir_.path / "stdout.txt").string();
    for (int attempt = 0; attempt < 10; ++attempt) {
        port_ = pick_port();
        std::vector<std::string> argv = command(port_);
        if (!launch(argv)) {
            why_not = "could not start " + argv[0];
            return false;
        }
        // Up to 300 checks 10 ms apart, about three seconds per port; the loop also ends once the
        // child has been reaped.
        for (int i = 0; i < 300 && pid_ > 0; ++i) {
            unsigned long inode = listener_inode(port_);
            if (inode && holds_socket(pid_, inode)) return true;
            int status = 0;
            // A child that has exited is reaped here and pid_ is cleared, which ends the loop and
            // makes stop() do nothing.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
            // A listener on the port that the child does not hold means another process took it,
            // so this port is given up.
            if (inode && !holds_socket(pid_, inode)) break; // someone else has the port
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop();
    }
    // After ten failed ports, the child's captured output is read back into the reason.
    std::ifstream in(out_path_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    why_not = "the SOCKS server did not come up on any of 10 ports: " + text;
    return false;
}

std::unique_ptr<SocksProxy> SocksProxy::dante(std::string& why_not) {
    std::unique_ptr<SocksProxy> p(new SocksProxy);
    p->log_path_ = (p->dir_.path / "danted.log").string();
    std::string conf = (p->dir_.path / "danted.conf").string();
    std::string pid_file = (p->dir_.path / "danted.pid").string();
    auto command = [&](int port) {
        // The config is rewritten for each port tried, because the port appears in its internal
        // line; the user lines are only written when running as root.
        std::ofstream(conf) << "logoutput: " << p->log_path_ << "\n"
                            << "internal: 127.0.0.1 port = " << port << "\n"
                            << "external: 127.0.0.1\n"
                            << "clientmethod: none\n"
                            << "socksmethod: none\n"
                            << (geteuid() == 0 ? "user.privileged: root\n"
                                                 "user.unprivileged: nobody\n"
                                               : "")
                            << "client pass {\n    from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                            << "socks pass {\n    from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                            << "    command: connect\n}\n";
        // The lambda captures p, conf and pid_file by reference, which holds because start calls
        // it before this function returns.
        return std::vector<std::string>{dante_path, "-f", conf, "-p", pid_file};
    };
    if (!p->start(command, why_not)) return nullptr;
    return p;
}

std::unique_ptr<SocksProxy>
SocksProxy::microsocks(const std::string& user, const std::string& password, std::string& why_not) {
    std::unique_ptr<SocksProxy> p(new SocksProxy);
    auto command = [&](int port) {
        // microsocks takes its address, port, user and password on the command line, so no file is
        // written.
        return std::vector<std::string>{
            microsocks_path, "-i", "127.0.0.1", "-p", std::to_string(port), "-u", user, "-P",
            password};
    };
    if (!p->start(command, why_not)) return nullptr;
    return p;
}

} // namespace quavern::test
