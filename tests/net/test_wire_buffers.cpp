// The server connection's own buffers: frames cut from what was taken out of the socket, and
// frames queued until the socket takes them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/connection.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/scripted_server.h"
#include "support/tight_socket_pair.h"

namespace quavern {
namespace {

using namespace std::chrono_literals;
using test::AppFixture;
using test::frame_bytes;
using test::parse_frames;

// Hands the program's end of the socket pair to the app as a logged-in server connection, so the
// real send and receive paths run against it.
struct WireBuffers : ::testing::Test, AppFixture {
    test::TightSocketPair pair;
    WireBuffers() {
        app.nap.socket = pair.program;
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
};

TEST_F(WireBuffers, ABurstOfMixedFramesThroughATightSocketArrivesWholeAndInOrder) {
    // Sizes cycle every ten frames, and each is raised to at least the "#i:" prefix. For example,
    // i=0 gives max(0, 3)=3 and i=11 gives max(5, 4)=5. The filler letter is 'a' + i%26.
    const std::size_t sizes[] = {0, 5, 65535, 300, 65530, 1, 4000, 40000, 65535, 2};
    std::string burst;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        std::string payload = "#" + std::to_string(i) + ":";
        std::size_t size = std::max(sizes[i % 10], payload.size());
        payload.resize(size, char('a' + i % 26));
        burst += frame_bytes(9999, payload);
        // The expected line prefix carries the type, its size and the payload's first characters.
        // The test only checks that this prefix is found in the recorded line.
        expected.push_back("* Unknown [9999/270F] [" + std::to_string(size) + "] [#" +
                           std::to_string(i) + ":");
    }
    // A blocking writer on the far end. It stalls whenever the small socket is full and resumes as
    // the program reads, so frames reach the program split at arbitrary points.
    std::thread sender([&] {
        for (std::size_t sent = 0; sent < burst.size();) {
            ssize_t n = ::write(pair.far, burst.data() + sent, burst.size() - sent);
            if (n <= 0) return;
            sent += std::size_t(n);
        }
    });
    auto end = std::chrono::steady_clock::now() + 10s;
    // Polls the program's receive path until every frame has produced a line, or 10 s have passed.
    // A nonzero return fails the test at once.
    while (view.lines().size() < expected.size() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms); // busy elsewhere: the sender fills the socket
        ASSERT_EQ(receive_server_messages(app), 0);
    }
    ::shutdown(pair.far, SHUT_WR);
    sender.join();
    auto lines = view.lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i].substr(0, 60);
}

// All 200 sends must return without anyone reading the far end. Name lengths vary as i*7%300, so
// the queue holds frames of many sizes.
TEST_F(WireBuffers, FramesWaitInOrderForAServerThatStoppedReadingAndNeverBlockTheSender) {
    std::vector<test::Frame> sent;
    // Nobody reads: a send that waited for the socket would never return.
    for (int i = 0; i < 200; ++i) {
        std::string name = "user" + std::to_string(i) + std::string(std::size_t(i * 7 % 300), 'x');
        send_message(app, 208, "%s", name.c_str());
        sent.push_back({208, name});
    }
    EXPECT_FALSE(app.nap.outgoing.empty());
    std::string got;
    char chunk[4096];
    // Alternates one connection step with a non-blocking read of whatever reached the far end. It
    // stops once every sent frame parses back, or after 10000 rounds.
    for (int round = 0; round < 10000 && parse_frames(got).size() < sent.size(); ++round) {
        connection_step(app); // the write notifier's pump run
        ssize_t n = ::recv(pair.far, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) got.append(chunk, std::size_t(n));
    }
    // Order and content must match exactly, and the queue must drain fully without dropping the
    // connection.
    EXPECT_EQ(parse_frames(got), sent);
    EXPECT_TRUE(app.nap.outgoing.empty());
    EXPECT_EQ(app.nap.state, nap_logged_in);
}

TEST_F(WireBuffers, AQueuePastItsBoundEndsTheConnectionWithAMessage) {
    std::string big(5000, 'q');
    // Offers about twice the queue's bound in 5000-byte payloads. The queue itself must never hold
    // more than the bound.
    for (std::size_t queued = 0; queued < 2 * outgoing_limit; queued += big.size())
        send_message(app, 205, "bob %s", big.c_str());
    EXPECT_LE(app.nap.outgoing.size(), outgoing_limit);
    // The next step notices the overflow, reports it, and drops the connection and its queue.
    connection_step(app);
    EXPECT_TRUE(view.has_line("The server does not take what is sent to it, closing !\n"));
    EXPECT_TRUE(view.has_line("Disconnected !\n"));
    EXPECT_EQ(app.nap.state, nap_idle);
    EXPECT_TRUE(app.nap.outgoing.empty());
}

} // namespace
} // namespace quavern
