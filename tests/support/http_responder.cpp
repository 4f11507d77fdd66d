/*
 * Provides HTTP on loopback for tests. HttpResponder runs a ScriptedServer on its own thread and
 * answers each accepted connection with the next scripted answer once its request looks complete.
 * It records the request under a mutex and counts finished connections in an atomic.
 * PythonHttpServer spawns python3's http.server on a system-chosen port and reads that port back
 * from the server's stdout.
 */
#include "support/http_responder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "core/settings.h"
#include "support/scripted_server.h"

extern char** environ;

namespace quavern::test {

namespace {

// A request is complete at its blank line. It is also complete once its first line lacks " HTTP/",
// as in a bare "GET /x\r\n". By contrast, "GET /x HTTP/1.0\r\n" alone waits for the blank line.
bool request_complete(const std::string& bytes) {
    if (bytes.find("\r\n\r\n") != std::string::npos) return true;
    std::size_t line_end = bytes.find("\r\n");
    return line_end != std::string::npos &&
           bytes.substr(0, line_end).find(" HTTP/") == std::string::npos;
}

} // namespace

void WaitingView::wait_for_events(int) {
    ++waits;
    if (on_wait)
        on_wait();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpFixture::HttpFixture() {
    app.home_dir = home.str();
    make_user_dirs(app.home_dir);
}

HttpResponder::HttpResponder(std::vector<std::optional<std::string>> answers,
                             std::function<bool()> hold)
    : answers_(std::move(answers)), hold_(std::move(hold)) {
    auto server = std::make_unique<ScriptedServer>();
    port_ = server->port();
    // The server is owned by the thread's closure and lives until the loop ends on stop_.
    thread_ = std::thread([this, s = std::shared_ptr<ScriptedServer>(std::move(server))] {
        std::size_t next = 0;
        bool answered = false;
        int seen = 0;
        while (!stop_) {
            s->poll();
            // A newly accepted connection clears `answered`, so each connection gets exactly one
            // answer.
            if (s->accepted() != seen) {
                seen = s->accepted();
                answered = false;
            }
            if (s->connected() && !answered && request_complete(s->received()) &&
                !(hold_ && hold_())) {
                answered = true;
                std::string request = s->received();
                // Connections past the end of the script get an empty answer, like an explicit
                // nullopt: nothing is sent and the connection stays open.
                std::optional<std::string> answer =
                    next < answers_.size() ? answers_[next] : std::nullopt;
                ++next;
                if (answer) {
                    s->send_raw(*answer);
                    // Flushes the whole answer before the request is counted, unless the responder
                    // is being stopped.
                    while (s->output_pending() && !stop_)
                        s->poll();
                }
                // Counted once the answer is written and before the close, so a test that
                // moves the clock after seeing the request never outruns the answer on a busy
                // host, and the program cannot finish before its request is counted.
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(std::move(request));
                }
                // Only answered connections are closed, but done_ counts both kinds.
                if (answer) s->close_client();
                ++done_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

HttpResponder::~HttpResponder() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> HttpResponder::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

PythonHttpServer::PythonHttpServer(const std::string& directory) {
    int out[2];
    // On any start failure pid_ stays -1 and port_ stays 0, which the destructor and port() rely
    // on.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end and stderr goes to /dev/null. The parent
    // then closes its copy of the write end, so the read end sees EOF if the child exits.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {
        "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", directory, "0"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return;
    }
    pid_ = pid;
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    std::string line;
    std::smatch found;
    static const std::regex port_word("port ([0-9]+)");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Each poll waits at most 100 ms. Reading retries until the 20 s deadline, and stops on
        // EOF or error.
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[256];
        ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, std::size_t(n));
        // Requires a newline as well as a match, so a port number cut mid-read is not taken.
        if (std::regex_search(line, found, port_word) && line.find('\n') != std::string::npos) {
            port_ = std::stoi(found[1]);
            break;
        }
    }
    ::close(out[0]);
}

PythonHttpServer::~PythonHttpServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace quavern::test
