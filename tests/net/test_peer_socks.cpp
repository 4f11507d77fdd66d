#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "net/transfers.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/scripted_peer.h"

using namespace quavern;
using namespace quavern::test;

namespace {

// A SOCKS server from Debian on 127.0.0.1, stopped with the object.
class Proxy {
  public:
    // Empty when the program is missing or does not come up; why_not says which.
    static std::unique_ptr<Proxy> dante(std::string& why_not) {
        auto p = std::unique_ptr<Proxy>(new Proxy);
        std::string conf = p->dir_.str() + "/danted.conf";
        std::ofstream(conf) << "logoutput: " << p->dir_.str() << "/danted.log\n"
                            << "internal: 127.0.0.1 port = " << p->port_ << "\n"
                            << "external: 127.0.0.1\n"
                            << "clientmethod: none\nsocksmethod: none\n"
                            << (::geteuid() == 0 ? "user.privileged: root\n"
                                                   "user.unprivileged: nobody\n"
                                                 : "")
                            << "client pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                            << "socks pass {\n from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                            << " command: connect\n}\n";
        if (!p->start({"/usr/sbin/danted", "-f", conf, "-p", p->dir_.str() + "/danted.pid"},
                      why_not))
            return nullptr;
        return p;
    }
    static std::unique_ptr<Proxy> microsocks(const std::string& user, const std::string& password,
                                             std::string& why_not) {
        auto p = std::unique_ptr<Proxy>(new Proxy);
        if (!p->start({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(p->port_),
                       "-u", user, "-P", password},
                      why_not))
            return nullptr;
        return p;
    }
    ~Proxy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

  private:
    Proxy() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::close(fd);
    }
    bool start(const std::vector<std::string>& args, std::string& why_not) {
        if (::access(args[0].c_str(), X_OK) != 0) {
            why_not = args[0] + " is not installed";
            return false;
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            why_not = "cannot start " + args[0];
            return false;
        }
        for (int i = 0; i < 500; ++i) { // up to 5 s for the port to answer
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(std::uint16_t(port_));
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up) return true;
            ::usleep(10000);
        }
        why_not = args[0] + " did not come up";
        return false;
    }
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct SocksRig : AppFixture {
    ServerEnd server;
    std::string in;
    SocksRig() {
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
        app.nap.socket = server.client_socket();
        in = home.str() + "/.ph/quavern/in/";
        set_field(app.settings.incoming_path, in);
        set_field(app.settings.user_name, "me");
        set_field(app.settings.proxy_host, "127.0.0.1");
    }
    TransferRecord& row() { return *app.transfers.slots.at(0); }
    // Asks for the file, lets the server name the peer and runs until the row is Done.
    bool download(const ScriptedPeer& peer, long long size) {
        auto r = std::make_unique<SearchResult>();
        r->filename = "music\\Song.mp3";
        r->size = size;
        r->user = "alice";
        app.search.results.push_back(std::move(r));
        request_download(app, DownloadSource::search, 0);
        run_transfers(app, true);
        transfer_download_ack(app, tokenize("alice 16777343 " + std::to_string(peer.port()) +
                                            " \"music\\Song.mp3\" md5 8"));
        for (int i = 0; i < 10000 && row().state != transfer_done; ++i) {
            run_transfers(app, true);
            ::usleep(1000);
        }
        return row().state == transfer_done;
    }
    std::string local_file() {
        std::ifstream f(in + "Song.mp3", std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

struct SocksDownload : ::testing::Test, SocksRig {};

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
        SocksRig f;
        std::string why_not;
        auto proxy = Proxy::dante(why_not);
        if (!proxy) GTEST_SKIP() << why_not;
        f.app.settings.proxy_mode = std::uint32_t(mode);
        f.app.settings.proxy_port = std::uint32_t(proxy->port());
        std::string data = some_bytes(200000);
        ScriptedPeer peer(good(data));
        ASSERT_TRUE(f.download(peer, long(data.size()))) << "mode " << mode;
        EXPECT_EQ(f.row().error, 0) << "mode " << mode;
        EXPECT_EQ(f.local_file(), data) << "mode " << mode;
        EXPECT_TRUE(f.view.has_line("[1] SOCKS: Connecting to SOCKS server 127.0.0.1 (" +
                                    std::to_string(proxy->port()) + ")"));
        EXPECT_EQ(peer.request(), "GETme \"music\\Song.mp3\" 0");
    }
}

TEST_F(SocksDownload, ProxyWantingAPasswordIsAProxyError) {
    std::string why_not;
    auto proxy = Proxy::microsocks("user", "secret", why_not);
    if (!proxy) GTEST_SKIP() << why_not;
    app.settings.proxy_mode = 2;
    app.settings.proxy_port = std::uint32_t(proxy->port());
    ScriptedPeer peer(good("abc"));
    ASSERT_TRUE(download(peer, 3));
    EXPECT_EQ(row().error, error_proxy);
    EXPECT_TRUE(view.has_line("[1] SOCKS: Strong authentification needed !"));
    EXPECT_EQ(view.lists["ls_transfer_in"][0], "Song.mp3\t3\talice\tProxy Err\tDSL\t\t\t");
}
