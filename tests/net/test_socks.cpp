// SOCKS 4 and 5: reply readers, a scripted proxy for every answer, and real proxies.
#include <gtest/gtest.h>

#include "core/text.h"
#include "net/connection.h"
#include "net/socks.h"
#include "support/fixture.h"
#include "support/required_tool.h"
#include "support/scripted_server.h"
#include "support/socks_proxy.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::run_until;
using test::ScriptedServer;
using test::SocksProxy;

// Each int becomes one char, so values such as 0xFF or 200 yield that single byte, and 0 gives an
// embedded NUL that a string literal could not hold.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

// One expected parser result. needed is the total reply length the parser should report; zero
// means the table does not check it.
struct ReplyCase {
    std::string reply;
    SocksReply::Status status;
    std::string message;
    std::size_t needed;
};

TEST(SocksReplies, ReadEveryAnswerAndWaitForShortOnes) {
    using S = SocksReply;
    // A SOCKS 5 reply is version, code, reserved byte, address type, address and a two-byte port.
    // Type 1 (IPv4) totals 4+4+2 = 10 bytes. Type 3 has a length byte, so length 3 gives 5+3+2 =
    // 10 and length 200 gives 207. Type 4 carries 16 bytes, so 4+16+2 = 22. Any first byte other
    // than 5 fails at once, even after two bytes.
    const ReplyCase socks5[] = {
        {"", S::incomplete, "", 0},
        {bytes({5}), S::incomplete, "", 0},
        {bytes({4, 0}), S::failure, "Version 5 not supported, try version 4 !", 0},
        {bytes({'H', 'T'}), S::failure, "Version 5 not supported, try version 4 !", 0},
        {bytes({5, 0, 0}), S::incomplete, "", 0},
        {bytes({5, 0, 0, 1, 127, 0, 0}), S::incomplete, "", 10},
        {bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}), S::success, "Connected", 10},
        {bytes({5, 0, 0, 3, 3, 'a', 'b', 'c', 0, 80}), S::success, "Connected", 10},
        {bytes({5, 0, 0, 3, 200}), S::incomplete, "", 207},
        {bytes({5, 0, 0, 4}) + std::string(18, '\0'), S::success, "Connected", 22},
        {bytes({5, 1}), S::failure, "Connection failed !", 0},
        {bytes({5, 2}), S::failure, "Connection not allowed by ruleset !", 0},
        {bytes({5, 3}), S::failure, "Network unreachable !", 0},
        {bytes({5, 4}), S::failure, "Host unreachable !", 0},
        {bytes({5, 5}), S::failure, "Connection refused !", 0},
        {bytes({5, 6}), S::failure, "Time to live expired !", 0},
        {bytes({5, 7}), S::failure, "Bad command !", 0},
        {bytes({5, 8}), S::failure, "Bad address !", 0},
        {bytes({5, 255}), S::failure, "Unkown error (255) !", 0},
    };
    for (const auto& c : socks5) {
        SocksReply r = parse_socks5_reply(c.reply);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.reply);
        EXPECT_EQ(r.message, c.message) << testing::PrintToString(c.reply);
        // Short replies whose address type is still unknown have no defined length, so needed is
        // compared only when the table gives one.
        if (c.needed) {
            EXPECT_EQ(r.needed, c.needed) << testing::PrintToString(c.reply);
        }
    }
    // A SOCKS 4 reply is always 8 bytes: version 0, then code 90 for success, 91 to 93 for known
    // refusals, and any other code reported with its number. A failing code is decided from two
    // bytes, before the full reply has arrived.
    const ReplyCase socks4[] = {
        {bytes({0}), S::incomplete, "", 8},
        {bytes({0, 90, 0, 0}), S::incomplete, "Connected", 8},
        {bytes({0, 90, 0, 0, 0, 0, 0, 0}), S::success, "Connected", 8},
        {bytes({0, 91}), S::failure, "Connection failed !", 8},
        {bytes({0, 92}), S::failure, "Identd not running !", 8},
        {bytes({0, 93}), S::failure, "Identd response does not match user name !", 8},
        {bytes({0, 17}), S::failure, "Unknown error (17) !", 8},
    };
    for (const auto& c : socks4) {
        SocksReply r = parse_socks4_reply(c.reply);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.reply);
        // While incomplete the message is not part of the contract, so the "Connected" entry for a
        // half reply is not compared.
        if (c.status != S::incomplete) {
            EXPECT_EQ(r.message, c.message);
        }
    }
    // The method-selection answer is version and chosen method: 0 (no authentication) succeeds, 2
    // (username/password) and 0xFF fail.
    EXPECT_EQ(parse_socks5_method(bytes({5})).status, SocksReply::incomplete);
    EXPECT_EQ(parse_socks5_method(bytes({5, 0})).status, SocksReply::success);
    EXPECT_EQ(parse_socks5_method(bytes({5, 2})).message, "Strong authentification needed !");
    EXPECT_EQ(parse_socks5_method(bytes({5, 0xFF})).status, SocksReply::failure);
}

// SOCKS 5 request: version 5, connect command 1, reserved 0, type 1, then address and port
// big-endian, so 0x7F000002 becomes 127,0,0,2 and 0x1234 becomes 0x12,0x34. SOCKS 4: version 4,
// command 1, port 8888 = 0x22B8, address, user id, NUL.
TEST(SocksRequests, CarryAddressAndPortInNetworkOrder) {
    EXPECT_EQ(socks5_request_bytes(0x7F000002, 0x1234),
              bytes({5, 1, 0, 1, 127, 0, 0, 2, 0x12, 0x34}));
    EXPECT_EQ(socks4_request_bytes(0x0A000001, 8888, "joe"),
              bytes({4, 1, 0x22, 0xB8, 10, 0, 0, 1, 'j', 'o', 'e', 0}));
    // A 100-character user id is cut to 80, so the request is 8 header bytes + 80 + NUL = 89.
    EXPECT_EQ(socks4_request_bytes(1, 1, std::string(100, 'u')).size(), 9u + 80u);
}

struct Proxied : ::testing::Test, AppFixture {
    ScriptedServer proxy; // plays the SOCKS server
    const int target_port = 4321;

    Proxied() {
        set_field(app.settings.user_name, "alice");
        set_field(app.settings.password, scramble_text("secret"));
        set_field(app.settings.proxy_host, "127.0.0.1");
        set_field(app.settings.proxy_user, "joe");
        app.settings.proxy_port = std::uint32_t(proxy.port());
    }
    // Each round advances the client one step, then lets the proxy and an optional second server
    // answer. It returns false if run_until gives up before done holds.
    bool step_until(const std::function<bool()>& done, ScriptedServer* other = nullptr) {
        return run_until(done, [&] {
            connection_step(app);
            proxy.poll();
            if (other) other->poll();
        });
    }
    // received() accumulates, so n counts every byte since the last clear, not just the latest
    // chunk.
    bool proxy_got(std::size_t n) {
        return step_until([&] { return proxy.received().size() >= n; });
    }
    // SOCKS 5 up to the connect request.
    void reach_request() {
        // Mode 2 selects SOCKS 5; mode 1 selects SOCKS 4 elsewhere in this file.
        app.settings.proxy_mode = 2;
        request_connect(app, "127.0.0.2", target_port, kind_server);
        // Greeting of 3 bytes: version 5, one method offered, method 0 (no authentication).
        ASSERT_TRUE(proxy_got(3));
        EXPECT_EQ(proxy.received(), bytes({5, 1, 0}));
        proxy.send_raw(bytes({5, 0}));
        ASSERT_TRUE(proxy_got(13));
        EXPECT_EQ(proxy.received().substr(3), socks5_request_bytes(0x7F000002, target_port));
    }
    bool failed_with(const std::string& text) {
        // Failure must leave the connection idle, log the SOCKS text and zero the socket. Only
        // then can the next negotiation start cleanly.
        return step_until([&] { return app.nap.state == nap_idle; }) &&
               view.has_line("SOCKS: " + text + "\n") && app.nap.socket == 0;
    }
};

TEST_F(Proxied, Socks5ReplyKeepsWhatTheServerSendsRightAfterIt) {
    reach_request();
    EXPECT_TRUE(view.has_line("SOCKS: Connecting to SOCKS server 127.0.0.1 (" +
                              std::to_string(proxy.port()) + ")\n"));
    EXPECT_TRUE(view.has_line("Connecting to server 127.0.0.2 (4321)\n"));
    // Clearing here makes frames() see only what the client sends after the reply.
    proxy.clear_received();
    // The reply and the server's first frame arrive together.
    proxy.send_raw(bytes({5, 0, 0, 1, 127, 0, 0, 2, 0x10, 0xE1}) + test::frame_bytes(3, ""));
    ASSERT_TRUE(step_until([&] { return app.nap.state == nap_logged_in; }));
    ASSERT_TRUE(step_until([&] { return proxy.frames().size() >= 2; }));
    // The login frame (type 2) goes first, then a type 214 frame.
    EXPECT_EQ(proxy.frames()[0].type, 2);
    EXPECT_EQ(proxy.frames()[1].type, 214);
}

TEST_F(Proxied, Socks5RefusalsAndBrokenRepliesEndTheNegotiation) {
    const std::pair<std::string, std::string> cases[] = {
        {bytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0}), "Connection not allowed by ruleset !"},
        {bytes({5, 5}), "Connection refused !"},
        {bytes({5, 99}), "Unkown error (99) !"},
        {"HTTP/1.0 400 Bad", "Version 5 not supported, try version 4 !"},
    };
    // Each round starts a fresh negotiation from the idle state the previous failed_with
    // confirmed. The first reply is full length but carries code 2, and the HTTP text fails the
    // version check.
    for (const auto& [reply, text] : cases) {
        SCOPED_TRACE(text);
        reach_request();
        proxy.send_raw(reply);
        EXPECT_TRUE(failed_with(text));
    }
}

TEST_F(Proxied, AProxyThatClosesOrStallsFails) {
    reach_request();
    // Three bytes are too few for any reply, so only the closed connection ends the wait.
    proxy.send_raw(bytes({5, 0, 0})); // a reply cut short, then gone
    proxy.close_client();
    EXPECT_TRUE(failed_with("Disconnected !"));

    app.settings.proxy_mode = 2;
    request_connect(app, "127.0.0.2", target_port, kind_server);
    ASSERT_TRUE(proxy_got(3));
    // The proxy picks method 2, which this client cannot do.
    proxy.send_raw(bytes({5, 2}));
    EXPECT_TRUE(failed_with("Strong authentification needed !"));

    reach_request();
    // After 15 clock units the negotiation is still connecting; one more unit crosses the limit.
    clock.advance(15);
    connection_step(app);
    EXPECT_EQ(app.nap.state, nap_connecting);
    clock.advance(1);
    EXPECT_TRUE(failed_with("Connection timeout !"));
}

TEST_F(Proxied, Socks4SendsTheUserIdAndReadsTheReply) {
    const std::pair<int, std::string> cases[] = {
        {91, "Connection failed !"}, {92, "Identd not running !"}, {7, "Unknown error (7) !"}};
    for (const auto& [code, text] : cases) {
        app.settings.proxy_mode = 1;
        request_connect(app, "127.0.0.2", target_port, kind_server);
        // 12 = 8 header bytes + "joe" + NUL.
        ASSERT_TRUE(proxy_got(12));
        EXPECT_EQ(proxy.received(), socks4_request_bytes(0x7F000002, target_port, "joe"));
        proxy.send_raw(bytes({0, code, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(failed_with(text));
    }
    // proxy_mode is still 1 from the loop, so this attempt is also SOCKS 4.
    request_connect(app, "127.0.0.2", target_port, kind_server);
    ASSERT_TRUE(proxy_got(12));
    proxy.send_raw(bytes({0, 90, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(
        step_until([&] { return !test::parse_frames(proxy.received().substr(12)).empty(); }));
    EXPECT_EQ(test::parse_frames(proxy.received().substr(12))[0].type, 2);
}

TEST_F(Proxied, AProxyThatIsNotThereCannotBeSentTo) {
    // With nothing listening, the failure surfaces as an inability to send to the proxy.
    proxy.stop_listening();
    app.settings.proxy_mode = 2;
    request_connect(app, "127.0.0.2", target_port, kind_server);
    EXPECT_TRUE(failed_with("Unable to send to SOCKS server !"));
}

TEST_F(Proxied, TargetThatCannotBeResolvedIsReported) {
    app.settings.proxy_mode = 2;
    // The greeting and method exchange still happen with an empty host. The name is resolved only
    // after the method is accepted.
    request_connect(app, "", target_port, kind_server);
    ASSERT_TRUE(proxy_got(3));
    proxy.send_raw(bytes({5, 0}));
    EXPECT_TRUE(failed_with("Unable to resolve name \"\" !"));
}

struct RealProxy : Proxied {
    ScriptedServer index{"127.0.0.2"};
    void log_in_through(int mode, int port) {
        app.settings.proxy_mode = std::uint32_t(mode);
        app.settings.proxy_port = std::uint32_t(port);
        // The accept count taken first tells a new connection through the proxy apart from an
        // earlier one.
        int before = index.accepted();
        request_connect(app, "127.0.0.2", index.port(), kind_server);
        ASSERT_TRUE(step_until([&] { return index.accepted() > before && !index.frames().empty(); },
                               &index));
        EXPECT_EQ(index.frames()[0].payload, "alice secret 0 \"Quavern v1.0\" 0 1");
        // A type 3 frame from the index server completes the login.
        index.send_frame(3, "");
        ASSERT_TRUE(step_until([&] { return app.nap.state == nap_logged_in; }, &index))
            << testing::PrintToString(view.lines());
        EXPECT_TRUE(view.has_line("Logged.\n"));
    }
};

TEST_F(RealProxy, LogsInThroughDanteWithSocks5AndSocks4) {
    QUAVERN_REQUIRE_TOOL(SocksProxy::dante_path);
    std::string why_not;
    auto dante = SocksProxy::dante(why_not);
    ASSERT_TRUE(dante) << why_not;
    ASSERT_TRUE(index.listening());
    log_in_through(2, dante->port());
    // Disconnecting between modes makes the SOCKS 4 login a separate connection.
    disconnect(app);
    log_in_through(1, dante->port());
}

TEST_F(RealProxy, MicrosocksWithAPasswordRefusesUs) {
    QUAVERN_REQUIRE_TOOL(SocksProxy::microsocks_path);
    std::string why_not;
    // With credentials set, microsocks refuses the only method this client offers, no
    // authentication.
    auto micro = SocksProxy::microsocks("user", "pass", why_not);
    ASSERT_TRUE(micro) << why_not;
    app.settings.proxy_mode = 2;
    app.settings.proxy_port = std::uint32_t(micro->port());
    request_connect(app, "127.0.0.2", index.port(), kind_server);
    EXPECT_TRUE(failed_with("Strong authentification needed !"));
}

} // namespace
} // namespace quavern
