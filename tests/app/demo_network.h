/*
 * Starts the demo network script under python3 with its standard input and output on pipes, then
 * waits up to a minute for it to print its port. The constructor reads the child's output into
 * output_ in non-blocking chunks and takes values from lines that begin with a key; output() reads
 * anything new before returning the whole text. The destructor closes the input pipe, waits up to
 * five seconds for the child to end and kills it otherwise. Copying is deleted because the object
 * alone owns the child and both pipe ends.
 */
#pragma once
// The demo network of tools/demo run as a process of its own for a test: it serves until
// the test closes its standard input, and tells what its users did on its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace quavern::test {

class DemoNetwork {
  public:
    DemoNetwork() {
        int in[2], out[2];
        // On a pipe failure the constructor returns with no child and port 0, which is what a test
        // checks.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the pipe ends as standard input and output; the O_CLOEXEC originals close
        // on exec, but the dup2 copies stay open.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char* argv[] = {"python3", QUAVERN_SOURCE_DIR "/tools/demo/quavern_demo.py",
                              "--serve-only", nullptr};
        // A failed spawn leaves pid -1, which ends the wait loop at once.
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        // Non-blocking, so read_output stops at an empty pipe instead of waiting.
        fcntl(out_, F_SETFL, O_NONBLOCK);
        // Making the music takes a few seconds.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Stops at the first port line, on a failed spawn, or after 60 seconds; each pass waits at
        // most 100 ms for output.
        while (port_ == 0 && pid_ > 0 && std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            ::poll(&p, 1, 100);
            read_output();
            // The loop ends in the pass that finds the port, so the shared line is only picked up
            // if it came before the port line or in the same read.
            shared_ = line_value("shared ");
            std::string port = line_value("port ");
            if (!port.empty()) port_ = std::stoi(port);
        }
    }
    ~DemoNetwork() {
        if (in_ >= 0) ::close(in_); // the network stops when its input closes
        if (pid_ > 0) {
            // 500 tries 10 ms apart give the child up to five seconds to end after its input
            // closes.
            for (int i = 0; i < 500; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                ::usleep(10000);
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        // Closed only after the child has ended, so its last writes never meet a pipe with no
        // reader.
        if (out_ >= 0) ::close(out_);
    }
    DemoNetwork(const DemoNetwork&) = delete;
    DemoNetwork& operator=(const DemoNetwork&) = delete;

    int port() const { return port_; }
    const std::string& shared_dir() const { return shared_; } // <nick>/<artist>/<album>/<file>
    // Everything the network said so far ("demo: ..." lines).
    const std::string& output() {
        read_output();
        return output_;
    }

  private:
    void read_output() {
        char buffer[4096];
        ssize_t n;
        // Reads until the pipe is empty (-1) or closed (0).
        while ((n = ::read(out_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, std::size_t(n));
    }
    // Matches key only at the start of a line, at offset 0 or after a newline, and only in a
    // finished line. "demo: x\nport 8888\n" with "port " gives "8888", while "port 88" with no
    // newline yet gives an empty value.
    std::string line_value(const std::string& key) const {
        auto at = output_.find("\n" + key);
        if (output_.compare(0, key.size(), key) == 0)
            at = 0;
        else if (at != std::string::npos)
            ++at;
        else
            return {};
        auto end = output_.find('\n', at);
        if (end == std::string::npos) return {};
        return output_.substr(at + key.size(), end - at - key.size());
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int port_ = 0;
    std::string shared_;
    std::string output_;
};

} // namespace quavern::test
