// Connecting to a name: the lookup runs off the pump, which goes on meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/text.h"
#include "net/connection.h"
#include "net/resolver.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using namespace std::chrono_literals;
using test::run_until;

// The fixture replaces name lookup with a function it controls and restores it when the test ends.
struct ConnectResolving : ::testing::Test, test::AppFixture {
    test::ScriptedServer server;
    std::promise<void> release;
    // Each lookup holds a copy of this shared future. Setting the promise releases every lookup
    // blocked on "stuck.example".
    std::shared_future<void> released = release.get_future().share();

    ConnectResolving() {
        set_field(app.settings.user_name, "alice");
        set_field(app.settings.password, scramble_text("secret"));
        // "stuck.example" never answers until the test ends; other names are loopback.
        set_resolve_function([r = released](const std::string& host, std::uint32_t& address) {
            // This blocks the lookup's thread, not the test, until release_lookup runs.
            if (host == "stuck.example") r.wait();
            if (host == "nowhere.example") return false;
            // Any other name resolves to loopback through the system resolver.
            return system_resolve("127.0.0.1", address);
        });
    }
    // Releases the lookup before replacing the function, so a lookup still blocked can finish.
    ~ConnectResolving() override {
        release_lookup();
        set_resolve_function({});
    }
    // The flag keeps set_value from running twice, which std::promise rejects with an exception.
    void release_lookup() {
        if (!release_sent) release.set_value();
        release_sent = true;
    }
    bool release_sent = false;
};

TEST_F(ConnectResolving, ALookupThatNeverAnswersLeavesThePumpRunningAndDisconnectWorking) {
    // The test runs without a proxy and with proxy mode 2, where the proxy host is the stuck name
    // too.
    for (int proxy_mode : {0, 2}) {
        app.settings.proxy_mode = proxy_mode;
        set_field(app.settings.proxy_host, "stuck.example");
        // The lookup for "stuck.example" never completes during the loop.
        request_connect(app, "stuck.example", server.port(), kind_server);
        // The lookup answers only when the test ends: a step that waited for it would never
        // return. The bound only ends such a hang.
        auto steps = std::async(std::launch::async, [this] {
            for (int i = 0; i < 100; ++i)
                connection_step(app);
        });
        // If the steps do not return within 60 seconds, the lookup is released so the stuck step
        // can finish and steps.wait() can return.
        bool returned = steps.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(returned) << "a step waited for the lookup";
        if (!returned) release_lookup();
        steps.wait();
        // After 100 steps with no answer, the state is still connecting.
        EXPECT_EQ(app.nap.state, nap_connecting);
        disconnect(app);
        EXPECT_EQ(app.nap.state, nap_idle);
        // disconnect drops the pending resolver, and a later step stays idle, so the abandoned
        // lookup never resumes the connect.
        EXPECT_FALSE(app.nap.resolver);
        connection_step(app);
        EXPECT_EQ(app.nap.state, nap_idle);
    }
    // No step ever reached the server's socket.
    EXPECT_EQ(server.accepted(), 0);
}

TEST_F(ConnectResolving, ANameGoesOnToTheConnectOnceItIsAnsweredOrSaysItCannot) {
    request_connect(app, "server.example", server.port(), kind_server);
    ASSERT_TRUE(run_until([&] { return !server.frames().empty(); },
                          [&] { connection_step(app), server.poll(); }));
    // Once the name resolves, the connect goes ahead, and the first frame the server sees is type
    // 2.
    EXPECT_EQ(server.frames()[0].type, 2);

    disconnect(app);
    // This lookup returns false, so the state returns to idle with a message naming the host.
    request_connect(app, "nowhere.example", server.port(), kind_server);
    ASSERT_TRUE(
        run_until([&] { return app.nap.state == nap_idle; }, [&] { connection_step(app); }));
    EXPECT_TRUE(view.has_line("Unable to resolve name \"nowhere.example\" !\n"));
}

// In proxy mode 2 the name is passed on through the proxy, so the failure is reported with the
// SOCKS prefix.
TEST_F(ConnectResolving, ASocksTargetThatCannotBeFoundIsReportedByTheProxyStage) {
    // The proxy is the scripted server: it takes the greeting and accepts no authentication.
    app.settings.proxy_mode = 2;
    set_field(app.settings.proxy_host, "127.0.0.1");
    app.settings.proxy_port = std::uint32_t(server.port());
    request_connect(app, "nowhere.example", 8888, kind_server);
    // Waits until the proxy has received at least 3 bytes from the program before it answers.
    ASSERT_TRUE(run_until([&] { return server.received().size() >= 3; },
                          [&] { connection_step(app), server.poll(); }));
    server.send_raw(std::string("\x05\x00", 2));
    ASSERT_TRUE(run_until([&] { return app.nap.state == nap_idle; },
                          [&] { connection_step(app), server.poll(); }));
    // The message has the SOCKS prefix, so the proxy stage reported the failure rather than the
    // direct path.
    EXPECT_TRUE(view.has_line("SOCKS: Unable to resolve name \"nowhere.example\" !\n"));
}

} // namespace
} // namespace quavern
