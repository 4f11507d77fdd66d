#include "net/socks.h"

#include "core/app.h"

namespace quavern {

int socks_first_stage(int proxy_mode) {
    return proxy_mode == 2 ? socks5_greeting : proxy_mode == 1 ? socks4_request : socks_done;
}

int socks_step(App&, int& stage, std::time_t&, int, const std::string&, int, std::string& message) {
    message = "Disconnected !";
    stage = socks_done;
    return -1;
}

SocksReply parse_socks5_method(std::string_view) {
    return {};
}
SocksReply parse_socks5_reply(std::string_view) {
    return {};
}
SocksReply parse_socks4_reply(std::string_view) {
    return {};
}
std::string socks5_request_bytes(unsigned long, int) {
    return {};
}
std::string socks4_request_bytes(unsigned long, int, const std::string&) {
    return {};
}

} // namespace quavern
