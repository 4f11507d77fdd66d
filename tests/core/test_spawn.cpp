// Children started with their pid kept: signalled only while they are still ours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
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

TEST(Spawn, TheChildDoesNotInheritTheBlockedChildSignal) {
    quavern::test::TempDir dir;
    std::string out = dir.str() + "/mask";
    int pid = 0;
    // cp's /proc/self is the child's own.
    ASSERT_EQ(spawn_detached_as("/bin/cp", {"cp", "/proc/self/status", out}, &pid), 0);
    ASSERT_TRUE(eventually([&] { return !child_running(pid); }));
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line) && line.rfind("SigBlk:", 0) != 0) {
    }
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
}

} // namespace
