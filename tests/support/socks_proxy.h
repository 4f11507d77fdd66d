#pragma once
// Real SOCKS servers from Debian, started on loopback for a test and stopped with it:
// dante-server (SOCKS 4 and 5, no authentication) and microsocks (SOCKS 5 with a user
// name and password, to be refused).
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace quavern::test {

class SocksProxy {
  public:
    static constexpr const char* dante_path = "/usr/sbin/danted";
    static constexpr const char* microsocks_path = "/usr/bin/microsocks";

    ~SocksProxy();
    SocksProxy(const SocksProxy&) = delete;
    SocksProxy& operator=(const SocksProxy&) = delete;

    // Null when the server could not be started; `why_not` then says why (with its output).
    static std::unique_ptr<SocksProxy> dante(std::string& why_not);
    static std::unique_ptr<SocksProxy>
    microsocks(const std::string& user, const std::string& password, std::string& why_not);

    int port() const { return port_; }
    const std::string& log() const { return log_path_; }

  private:
    using Command = std::function<std::vector<std::string>(int port)>;
    SocksProxy() = default;
    bool start(const Command& command, std::string& why_not);
    bool launch(const std::vector<std::string>& argv);
    void stop();
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_path_;
    std::string out_path_;
};

} // namespace quavern::test
