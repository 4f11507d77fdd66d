// Lookups off the calling thread: answers arrive by polling, a cancel drops a late answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "net/resolver.h"

namespace quavern {
namespace {

using namespace std::chrono_literals;

// Polls until the lookup leaves `waiting` or two seconds pass.
Resolver::Status settle(const Resolver& r) {
    for (auto end = std::chrono::steady_clock::now() + 2s;
         r.poll() == Resolver::waiting && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(1ms);
    return r.poll();
}

struct ResolverTest : ::testing::Test {
    std::atomic<int> calls{0};
    void TearDown() override { set_resolve_function({}); }
};

TEST_F(ResolverTest, DottedAddressesAndBadNamesAnswerAtOnceWithoutALookup) {
    set_resolve_function([this](const std::string&, std::uint32_t&) { return ++calls, false; });
    Resolver dotted("127.0.0.2");
    EXPECT_EQ(dotted.poll(), Resolver::resolved);
    EXPECT_EQ(dotted.address(), htonl(0x7F000002));
    for (const std::string& bad : {std::string(), std::string("a\0b", 3)})
        EXPECT_EQ(Resolver(bad).poll(), Resolver::failed);
    EXPECT_EQ(calls, 0);
}

TEST_F(ResolverTest, NamesAreAnsweredByTheLookupOnAnotherThread) {
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> other_thread{false};
    set_resolve_function([&](const std::string& host, std::uint32_t& address) {
        other_thread = std::this_thread::get_id() != caller;
        address = htonl(0x7F000003);
        return host == "server.example";
    });
    Resolver good("server.example");
    ASSERT_EQ(settle(good), Resolver::resolved);
    EXPECT_EQ(good.address(), htonl(0x7F000003));
    EXPECT_TRUE(other_thread);
    Resolver bad("nowhere.example");
    EXPECT_EQ(settle(bad), Resolver::failed);
    EXPECT_EQ(bad.address(), 0u);
}

TEST_F(ResolverTest, ALookupThatNeverAnswersNeitherBlocksPollingNorCancelling) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    set_resolve_function([&, released](const std::string&, std::uint32_t& address) {
        released.wait();
        address = 1;
        finished = true;
        return true;
    });
    auto polling = std::async(std::launch::async, [] {
        Resolver stuck("silent.example");
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(stuck.poll(), Resolver::waiting);
    }); // cancelled at its end with the lookup still running
    // The lookup answers only once released below: a poll or a cancel that waited for it
    // would never return. The bound only ends such a hang.
    EXPECT_EQ(polling.wait_for(60s), std::future_status::ready) << "waited for the lookup";
    // The late answer lands in state the worker still holds, not in the destroyed object.
    release.set_value();
    polling.wait();
    for (auto end = std::chrono::steady_clock::now() + 2s;
         !finished && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished);
}

TEST(SystemResolve, FindsLocalhost) {
    std::uint32_t address = 0;
    ASSERT_TRUE(system_resolve("localhost", address));
    EXPECT_EQ(address, htonl(0x7F000001));
}

} // namespace
} // namespace quavern
