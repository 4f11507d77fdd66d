#pragma once
// Loopback TCP servers that tests script by hand: index server, redirector, sharing peer.
// Nothing runs in the background: poll() accepts and reads whatever has arrived, and the
// test drives the program's side between polls (see run_until).
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quavern::test {

struct Frame {
    int type = 0;
    std::string payload;
    friend bool operator==(const Frame&, const Frame&) = default;
};
inline void PrintTo(const Frame& f, std::ostream* os) {
    *os << f.type << " [" << f.payload << "]";
}

// The bytes of one frame: 2-byte length, 2-byte type (little-endian), payload.
std::string frame_bytes(int type, const std::string& payload);
// The whole frames at the start of bytes, in order; an unfinished tail is left out.
std::vector<Frame> parse_frames(const std::string& bytes);

// A connected local socket pair for tests without a listener: the program's end goes where
// a connected socket is expected (nap.socket); the test plays the far end. The program's
// end is never closed here: whoever it was handed to closes it.
class SocketPeer {
  public:
    SocketPeer();
    ~SocketPeer();
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    int program_fd() const { return program_; }
    const std::string& received(); // everything the program sent so far
    std::vector<Frame> frames() { return parse_frames(received()); }
    void send_raw(const std::string& bytes); // one blocking write
    void send_frame(int type, const std::string& payload) { send_raw(frame_bytes(type, payload)); }
    void close_peer(); // the far end goes away

  private:
    int program_ = -1;
    int peer_ = -1;
    std::string received_;
};

class ScriptedServer {
  public:
    // Listens on address (any 127.x.y.z) with a port chosen by the system.
    explicit ScriptedServer(const std::string& address = "127.0.0.1");
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    const std::string& address() const { return address_; }
    int port() const { return port_; }
    bool listening() const { return listener_ >= 0; }

    // Accepts a waiting connection (it replaces the current one, whose bytes are dropped),
    // flushes pending output and reads what has arrived. True when anything happened.
    bool poll();
    bool connected() const { return client_ >= 0; }
    int accepted() const { return accepted_; }
    bool peer_closed() const { return peer_closed_; } // the client closed its side

    const std::string& received() const { return received_; } // current client's bytes
    std::vector<Frame> frames() const; // the whole frames among them, in order
    bool has_frame(int type) const;    // one of them has this type
    void clear_received() { received_.clear(); }

    // Queues bytes for the client and writes what the socket takes now; each call goes out
    // as its own write (TCP_NODELAY), so split frames arrive as separate segments.
    void send_raw(const std::string& bytes);
    void send_frame(int type, const std::string& payload) { send_raw(frame_bytes(type, payload)); }
    bool output_pending() const { return !outbox_.empty(); }

    void close_client();   // closes the current connection (after flushing what it can)
    void stop_listening(); // later connects are refused

  private:
    void flush();
    std::string address_;
    int port_ = 0;
    int listener_ = -1;
    int client_ = -1;
    int accepted_ = 0;
    bool peer_closed_ = false;
    std::string received_;
    std::string outbox_;
};

// Runs step() then checks done(), at most `rounds` times, pausing 1 ms between rounds.
// A generous bound for real sockets; returns done().
bool run_until(const std::function<bool()>& done, const std::function<void()>& step,
               int rounds = 5000);

} // namespace quavern::test
