#include "support/socks_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "support/scripted_server.h"

extern char** environ;

namespace quavern::test {

namespace {

bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(std::uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

} // namespace

SocksProxy::~SocksProxy() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
}

bool SocksProxy::start(const std::vector<std::string>& argv, std::string& why_not) {
    if (::access(argv[0].c_str(), X_OK) != 0) {
        why_not = argv[0] + " is not installed";
        return false;
    }
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out = (dir_.path / "stdout.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        why_not = "could not start " + argv[0];
        return false;
    }
    for (int i = 0; i < 500; ++i) {
        if (accepts_connections(port_)) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    why_not = argv[0] + " did not come up: " + text;
    return false;
}

std::unique_ptr<SocksProxy> SocksProxy::dante(std::string& why_not) {
    std::unique_ptr<SocksProxy> p(new SocksProxy);
    p->port_ = free_loopback_port();
    p->log_path_ = (p->dir_.path / "danted.log").string();
    std::string conf = (p->dir_.path / "danted.conf").string();
    std::ofstream(conf) << "logoutput: " << p->log_path_ << "\n"
                        << "internal: 127.0.0.1 port = " << p->port_ << "\n"
                        << "external: 127.0.0.1\n"
                        << "clientmethod: none\n"
                        << "socksmethod: none\n"
                        << (geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n"
                                           : "")
                        << "client pass {\n    from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                        << "socks pass {\n    from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                        << "    command: connect\n}\n";
    std::string pid_file = (p->dir_.path / "danted.pid").string();
    if (!p->start({"/usr/sbin/danted", "-f", conf, "-p", pid_file}, why_not)) return nullptr;
    return p;
}

std::unique_ptr<SocksProxy>
SocksProxy::microsocks(const std::string& user, const std::string& password, std::string& why_not) {
    std::unique_ptr<SocksProxy> p(new SocksProxy);
    p->port_ = free_loopback_port();
    if (!p->start({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(p->port_), "-u",
                   user, "-P", password},
                  why_not))
        return nullptr;
    return p;
}

} // namespace quavern::test
