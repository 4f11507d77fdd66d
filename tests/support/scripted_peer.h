#pragma once
// A sharing peer on 127.0.0.1 that plays one scripted role for one download, on a thread of
// its own, and the index-server end of a loopback connection for reading what the client sent.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quavern::test {

struct PeerScript {
    enum Role {
        good,         // "1", the size, the data from the asked offset, then close
        not_found,    // "1", then `text` instead of a size
        closes_early, // as good, but closes after `stop_after` data bytes
        too_much,     // as good, then `extra` more bytes in the same write
        silent,       // accepts and never says anything
        no_ack,       // answers "0" instead of "1"
    };
    Role role = good;
    std::string data;             // the whole shared file
    long long generated = -1;     // >= 0: serve this many pattern bytes instead of `data`
    std::string announce;         // the size text; empty = the file's size
    long long expect_offset = -1; // >= 0: refuse (close) a request for another offset
    std::size_t stop_after = 0;
    std::size_t extra = 0;
    std::string text = "File not shared";
};

// Byte i of a generated file.
inline char pattern_byte(long long i) {
    return char(i % 251);
}
// The first n bytes of a generated file.
inline std::string pattern_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = pattern_byte((long long)i);
    return s;
}

class ScriptedPeer {
  public:
    explicit ScriptedPeer(PeerScript script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }
    // The address as the index server would send it in message 204 (127.0.0.1 = 16777343).
    static unsigned long server_address() { return 16777343UL; }
    // What the client sent: "GET" followed by the request line, once the request arrived.
    std::string request() const;
    bool offset_refused() const { return offset_refused_; }
    bool finished() const { return finished_; }

  private:
    void serve();
    PeerScript script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, finished_{false}, offset_refused_{false};
    mutable std::atomic<bool> request_ready_{false};
    std::string request_;
    std::thread thread_;
};

struct ServerFrame {
    int type = 0;
    std::string payload;
};

// The payloads of the frames of one type, in order.
std::vector<std::string> payloads(const std::vector<ServerFrame>& frames, int type);

// The index server's end: app.nap.socket gets one side, the test reads frames on the other.
class ServerEnd {
  public:
    ServerEnd();
    ~ServerEnd();
    int client_socket() const { return client_; }
    std::vector<ServerFrame> frames();   // every whole frame that arrived since the last call
    void send(const std::string& bytes); // all of it, to the client's socket

  private:
    int client_ = -1, server_ = -1;
    std::string pending_;
};

} // namespace quavern::test
