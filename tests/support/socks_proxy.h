#pragma once
// Real SOCKS servers from Debian, started on loopback for a test and stopped with it:
// dante-server (SOCKS 4 and 5, no authentication) and microsocks (SOCKS 5 with a user
// name and password, to be refused).
#include <string>
#include <sys/types.h>

#include <memory>
#include <vector>

#include "support/fixture.h"

namespace quavern::test {

class SocksProxy {
  public:
    ~SocksProxy();
    SocksProxy(const SocksProxy&) = delete;
    SocksProxy& operator=(const SocksProxy&) = delete;

    // Empty `why_not` means it runs; otherwise it says why it could not start (binary
    // missing, no port) so the test can skip with that reason.
    static std::unique_ptr<SocksProxy> dante(std::string& why_not);
    static std::unique_ptr<SocksProxy>
    microsocks(const std::string& user, const std::string& password, std::string& why_not);

    int port() const { return port_; }
    const std::string& log() const { return log_path_; }

  private:
    SocksProxy() = default;
    bool start(const std::vector<std::string>& argv, std::string& why_not);
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_path_;
};

} // namespace quavern::test
