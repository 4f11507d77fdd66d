// Children started with their pid kept: signalled only while they are still ours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "core/spawn.h"
#include "support/fixture.h"

using namespace quavern;

namespace {

// The reaper runs when SIGCHLD arrives: polled, 20 s at most.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(Spawn, AWatchedChildIsSignalledOnlyUntilItIsReaped) {
    int pid = -1;
    ASSERT_EQ(spawn_detached_as("/bin/sleep", {"sleep", "30"}, &pid), 0);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(child_running(pid));
    EXPECT_TRUE(terminate_child(pid));
    EXPECT_TRUE(eventually([&] { return !child_running(pid); }));
    EXPECT_FALSE(terminate_child(pid)); // reaped: the pid may belong to anyone by now

    ASSERT_EQ(spawn_detached_as("/bin/true", {"true"}, &pid), 0);
    EXPECT_TRUE(eventually([&] { return !child_running(pid); }));
    EXPECT_FALSE(terminate_child(pid));

    EXPECT_FALSE(terminate_child(getpid())); // never started here
    EXPECT_FALSE(terminate_child(0));
    EXPECT_EQ(spawn_detached_as("/nonexistent/player", {"player"}, &pid), -1);
    EXPECT_EQ(pid, 0);
}

// The program ignores SIGPIPE, SIGURG and SIGPOLL and blocks SIGCHLD around a spawn; a
// child must start with none of that, or a player writing to a closed pipe never ends.
TEST(Spawn, TheChildStartsWithNoSignalBlockedOrIgnored) {
    auto previous_pipe = std::signal(SIGPIPE, SIG_IGN);
    auto previous_urg = std::signal(SIGURG, SIG_IGN);
    quavern::test::TempDir dir;
    struct Case {
        const char* name;
        std::function<int(const std::string&)> spawn;
    };
    for (const Case& c : {
             Case{"watched",
                  [](const std::string& out) {
                      int pid = 0;
                      int rc = spawn_detached_as("/bin/cp", {"cp", "/proc/self/status", out}, &pid);
                      eventually([&] { return !child_running(pid); });
                      return rc;
                  }},
             Case{"unwatched",
                  [](const std::string& out) {
                      return spawn_detached({"/bin/cp", "/proc/self/status", out});
                  }},
         }) {
        // cp's /proc/self is the child's own.
        std::string out = dir.str() + "/" + c.name;
        ASSERT_EQ(c.spawn(out), 0) << c.name;
        std::map<std::string, std::string> status;
        ASSERT_TRUE(eventually([&] {
            std::ifstream in(out);
            std::string line;
            while (std::getline(in, line))
                if (auto colon = line.find(":\t"); colon != std::string::npos)
                    status[line.substr(0, colon)] = line.substr(colon + 2);
            return status.count("SigIgn") && status.count("SigBlk");
        })) << c.name;
        EXPECT_EQ(status["SigBlk"], "0000000000000000") << c.name;
        // Only the C library's own two signals above 31 stay as it sets them.
        unsigned long long ignored = std::stoull(status["SigIgn"], nullptr, 16);
        EXPECT_EQ(ignored & 0x7fffffffULL, 0u) << c.name << " " << status["SigIgn"];
    }
    std::signal(SIGPIPE, previous_pipe);
    std::signal(SIGURG, previous_urg);
}

} // namespace
