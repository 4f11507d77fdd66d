/*
 * Downloads a file from a scripted peer through a SOCKS proxy started on the loopback address,
 * then checks the bytes on disk, the row's error, the log and the request line the peer received.
 * SocksRig fixes the proxy host, and each test checks its proxy tool, starts the proxy, and copies
 * a mode and the proxy's port into the settings before the download begins. A proxy that demands a
 * password still lets the download finish, with the row ending in error_proxy.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "net/wire.h"
#include "support/download_rig.h"
#include "support/fixture.h"
#include "support/required_tool.h"
#include "support/scripted_peer.h"
#include "support/socks_proxy.h"
#include "transfer/transfers.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// Downloads through the proxy named in the settings.
struct SocksRig : DownloadRig {
    // Only the host is fixed here; mode and port depend on the proxy each test starts.
    SocksRig() { set_field(app.settings.proxy_host, "127.0.0.1"); }
    // True once drive_until_done sees the transfer end within its bound of 10000; a download
    // ending in an error counts too, as the password test shows.
    bool download(const ScriptedPeer& peer, long long size) {
        start(peer, size);
        return drive_until_done(10000);
    }
    std::string local_file() { return read_bytes(path()); }
};

struct SocksDownload : ::testing::Test, SocksRig {};

// Byte i is i*31 mod 256, so every value 0..255 appears, and a dropped or shifted byte changes the
// file; for example, byte 9 is 279 mod 256 = 23.
std::string some_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(i * 31 % 256);
    return s;
}

PeerScript good(const std::string& data) {
    PeerScript s;
    s.data = data;
    return s;
}

} // namespace

TEST_F(SocksDownload, ThroughDanteAsSocks5AndSocks4) {
    for (int mode : {2, 1}) {
        // A fresh rig for each mode, so the second mode does not start from the first run's rows
        // or log.
        SocksRig f;
        QUAVERN_REQUIRE_TOOL(SocksProxy::dante_path);
        std::string why_not;
        auto proxy = SocksProxy::dante(why_not);
        ASSERT_TRUE(proxy) << why_not;
        f.app.settings.proxy_mode = std::uint32_t(mode);
        f.app.settings.proxy_port = std::uint32_t(proxy->port());
        std::string data = some_bytes(200000);
        ScriptedPeer peer(good(data));
        ASSERT_TRUE(f.download(peer, long(data.size()))) << "mode " << mode;
        EXPECT_EQ(f.row().error, 0) << "mode " << mode;
        EXPECT_EQ(f.local_file(), data) << "mode " << mode;
        EXPECT_TRUE(f.view.has_line("[1] SOCKS: Connecting to SOCKS server 127.0.0.1 (" +
                                    std::to_string(proxy->port()) + ")"));
        // The peer sees the same request, offset 0, whichever mode carried it.
        EXPECT_EQ(peer.request(), "GETme \"music\\Song.mp3\" 0");
    }
}

TEST_F(SocksDownload, ProxyWantingAPasswordIsAProxyError) {
    QUAVERN_REQUIRE_TOOL(SocksProxy::microsocks_path);
    std::string why_not;
    auto proxy = SocksProxy::microsocks("user", "secret", why_not);
    ASSERT_TRUE(proxy) << why_not;
    app.settings.proxy_mode = 2;
    app.settings.proxy_port = std::uint32_t(proxy->port());
    ScriptedPeer peer(good("abc"));
    ASSERT_TRUE(download(peer, 3));
    EXPECT_EQ(row().error, error_proxy);
    EXPECT_TRUE(view.has_line("[1] SOCKS: Strong authentification needed !"));
    // The list row's status column reads Proxy Err, with the name, size, user and speed columns
    // unchanged.
    EXPECT_EQ(view.lists["ls_transfer_in"][0], "Song.mp3\t3\talice\tProxy Err\tDSL\t\t\t");
}
