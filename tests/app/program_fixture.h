#pragma once
// The real program as a process of its own: an account for a temporary HOME, and a child
// process with its output in files, stopped and reaped by the fixture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"

extern char** environ;

namespace quavern::test {

// Writes the settings of an account that connects straight to 127.0.0.1:port at start.
inline void write_account(const std::string& home, int port, const std::string& user = "guest",
                          const std::string& password = "secret") {
    Settings s;
    make_default_settings(s, home, std::time(nullptr));
    ASSERT_EQ(make_user_dirs(home), 0);
    set_field(s.user_name, user);
    store_password(s.password, password);
    set_field(s.server_host, "127.0.0.1");
    s.server_port = std::uint32_t(port);
    s.server_type = 2;
    s.autoconnect = 1;
    s.update_check = 0;
    s.data_port = 0; // tests run side by side: none of them may hold a fixed port
    ASSERT_EQ(save_settings(s, home), 0);
}

class ChildProcess {
  public:
    // argv[0] is a path; env adds to (or replaces in) this process's environment; the
    // child's standard output and error go to the two files.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& out_path,
                 const std::string& err_path) {
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (auto& [k, v] : env)
            all[k] = v;
        std::vector<std::string> env_strings;
        for (auto& [k, v] : all)
            env_strings.push_back(k + "=" + v);
        std::vector<char*> args, envp;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env_strings)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !reaped_; }
    void signal(int sig) {
        if (running()) ::kill(pid_, sig);
    }
    // The exit status once the child ended within the time; -1 when still running, -2 when
    // a signal ended it.
    int wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
                break;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

} // namespace quavern::test
