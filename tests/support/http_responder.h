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
    // `hold`, when given, is asked from the responder's thread before each answer: the
    // answer waits while it returns true.
    explicit HttpResponder(std::vector<std::optional<std::string>> answers,
                           std::function<bool()> hold = nullptr);
    ~HttpResponder();
    HttpResponder(const HttpResponder&) = delete;
    HttpResponder& operator=(const HttpResponder&) = delete;

    int port() const { return port_; }
    // One per connection, in order, each counted once its answer is out.
    std::vector<std::string> requests() const;
    // Connections served to the end: answered and closed, or (never answered) their request
    // in. A test that moves the clock only after this cannot time the program out while the
    // answer is still on its way.
    int done() const { return done_; }

  private:
    std::vector<std::optional<std::string>> answers_;
    std::function<bool()> hold_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> done_{0};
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
