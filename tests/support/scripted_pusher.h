#pragma once
// The two far ends of pushed transfers, each on a thread of its own on 127.0.0.1:
// a sharer that cannot take connections and pushes a file to the program's data port, and a
// downloader that waits for the program to push a file to it.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace quavern::test {

struct PusherScript {
    std::string request;        // sent after the "1": "SEND" and `<nick> "<name>" <size>`
    std::size_t piece = 0;      // > 0: the request goes in pieces of this size, 2 ms apart
    std::string data;           // the whole file, sent from the offset the program answers
    std::size_t stop_after = 0; // > 0: closes after this many data bytes
    bool hold = false;          // sends no data until release()
    long long generated = -1;   // >= 0: this many pattern bytes (pattern_byte) instead of `data`
};

class ScriptedPusher {
  public:
    ScriptedPusher(int port, PusherScript script);
    ~ScriptedPusher();
    ScriptedPusher(const ScriptedPusher&) = delete;
    ScriptedPusher& operator=(const ScriptedPusher&) = delete;

    void release() { released_ = true; }
    bool finished() const { return finished_; } // closed by either side
    std::string answer() const;                 // every byte the program sent, the "1" included

  private:
    void run(int port);
    PusherScript script_;
    std::atomic<bool> stop_{false}, finished_{false}, released_{false};
    mutable std::mutex mutex_;
    std::string answer_;
    std::thread thread_;
};

struct PushTargetScript {
    std::size_t request_size = 0; // the bytes of "SEND" and its line to wait for
    std::string offset = "0";     // answered once they came
    std::size_t piece = 0;        // > 0: the offset in pieces of this size, 2 ms apart
};

class PushTarget {
  public:
    explicit PushTarget(PushTargetScript script);
    ~PushTarget();
    PushTarget(const PushTarget&) = delete;
    PushTarget& operator=(const PushTarget&) = delete;

    int port() const { return port_; }
    bool finished() const { return finished_; } // the program closed
    std::string request() const;                // the bytes before our offset
    std::string data() const;                   // the bytes after it

  private:
    void run();
    PushTargetScript script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, finished_{false};
    mutable std::mutex mutex_;
    std::string request_, data_;
    std::thread thread_;
};

} // namespace quavern::test
