#pragma once
// Another user downloading from the program: connects to its real data port on 127.0.0.1,
// reads the "1", sends a scripted request and takes whatever comes back, on a thread.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace quavern::test {

struct DownloaderScript {
    std::string request;         // sent after the "1": "GET" and `<nick> "<name>" <offset>`
    std::size_t piece = 0;       // > 0: the request goes in pieces of this size, 2 ms apart
    bool send_nothing = false;   // connects and stays silent
    int receive_buffer = 0;      // > 0: a small socket buffer, so that a paused reader fills up
    std::size_t pause_after = 0; // > 0: stops reading once this many bytes came, until resume()
    bool count_only = false;     // keeps the first 64 bytes and counts the rest (benchmarks)
};

class ScriptedDownloader {
  public:
    ScriptedDownloader(int port, DownloaderScript script);
    ~ScriptedDownloader();
    ScriptedDownloader(const ScriptedDownloader&) = delete;
    ScriptedDownloader& operator=(const ScriptedDownloader&) = delete;

    void resume() { resumed_ = true; }
    bool finished() const { return finished_; } // the program closed (or the connect failed)
    std::string received() const;               // every byte that came, the "1" included
    std::size_t received_size() const;
    double seconds() const; // from the request sent to the connection closed

  private:
    void run(int port);
    DownloaderScript script_;
    std::atomic<bool> stop_{false}, finished_{false}, resumed_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::size_t counted_ = 0;
    std::chrono::steady_clock::time_point requested_at_, finished_at_;
    std::thread thread_;
};

} // namespace quavern::test
