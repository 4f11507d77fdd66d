#pragma once
// HTTP on loopback for the directory download and the update check: a scripted responder
// for odd answers, and Debian's own Python HTTP server for real ones.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace quavern::test {

// A view whose waiting steps run the test's own step (moving the clock, serving peers,
// clicking again); without one, a waiting step sleeps a millisecond.
class WaitingView : public RecordingView {
  public:
    void wait_for_events(int max_ms) override;
    std::function<void()> on_wait;
    int waits = 0;
};

// A fresh App over a WaitingView, with its per-user directories made.
struct HttpFixture {
    HttpFixture();
    TempDir home;
    WaitingView view;
    ManualClock clock;
    App app{view, clock};
};

// Answers the n-th connection with the n-th answer once its request is in (a bare
// "GET path\r\n" or a request ending in an empty line), then closes it. An empty optional
// never answers and keeps the connection open. Runs on its own thread, since the program
// waits for the answer inside one call.
class HttpResponder {
  public:
    explicit HttpResponder(std::vector<std::optional<std::string>> answers);
    ~HttpResponder();
    HttpResponder(const HttpResponder&) = delete;
    HttpResponder& operator=(const HttpResponder&) = delete;

    int port() const { return port_; }
    std::vector<std::string> requests() const; // one per connection, in order

  private:
    void run();
    std::vector<std::optional<std::string>> answers_;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// python3 -m http.server serving a directory on 127.0.0.1, on a port the system chose
// (read back from the server's own first line, so no other program can take it between).
class PythonHttpServer {
  public:
    explicit PythonHttpServer(const std::string& directory);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    int port() const { return port_; } // 0 when it did not start

  private:
    int pid_ = -1;
    int port_ = 0;
};

} // namespace quavern::test
