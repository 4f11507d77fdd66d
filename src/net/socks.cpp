/*
 * Drives SOCKS 4 and SOCKS 5 CONNECT negotiations one non-blocking step at a time.
 * socks_first_stage picks the starting stage from the proxy mode. The caller then calls socks_step
 * repeatedly with the same stage, stage_time and received buffer until stage is back at socks_done
 * or a negative result comes back. Each step either sends one request once the socket is writable
 * and the target is resolved, or reads into received and lets a parse_* function decide whether a
 * whole reply is there. Request bytes are built here from the resolved address and the port in
 * host order.
 */
#include "net/socks.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "net/resolver.h"
#include "net/sockets.h"

namespace quavern {

int socks_first_stage(int proxy_mode) {
    return proxy_mode == 2 ? socks5_greeting : proxy_mode == 1 ? socks4_request : socks_done;
}

SocksReply parse_socks5_method(std::string_view bytes) {
    SocksReply r;
    r.needed = 2;
    if (bytes.size() < 2) return r;
    // The proxy's chosen method must be 0, no authentication; any other answer ends the
    // negotiation.
    if (bytes[1] != 0) {
        r.status = SocksReply::failure;
        r.message = "Strong authentification needed !";
    } else {
        r.status = SocksReply::success;
    }
    return r;
}

SocksReply parse_socks5_reply(std::string_view bytes) {
    static const char* const texts[] = {"Connected",
                                        "Connection failed !",
                                        "Connection not allowed by ruleset !",
                                        "Network unreachable !",
                                        "Host unreachable !",
                                        "Connection refused !",
                                        "Time to live expired !",
                                        "Bad command !",
                                        "Bad address !"};
    SocksReply r;
    if (bytes.empty()) return r;
    // The version is checked as soon as one byte has arrived, before the status byte is needed.
    if (bytes[0] != 5) {
        r.status = SocksReply::failure;
        r.message = "Version 5 not supported, try version 4 !";
        return r;
    }
    if (bytes.size() < 2) return r;
    unsigned code = static_cast<unsigned char>(bytes[1]);
    if (code != 0) {
        r.status = SocksReply::failure;
        // Reply codes 1 to 8 have texts; larger codes are shown by their number.
        r.message = code < 9 ? texts[code] : "Unkown error (" + std::to_string(code) + ") !";
        return r;
    }
    // The bound address that follows decides how long the reply is.
    if (bytes.size() < 4) return r;
    // The total length is 4 header bytes plus the bound address plus 2 port bytes: a domain of
    // length 9 gives 7 + 9 = 16, IPv6 gives 22, and IPv4 and any other type give 10.
    switch (bytes[3]) {
    case 3:
        if (bytes.size() < 5) return r;
        r.needed = 7 + std::size_t(static_cast<unsigned char>(bytes[4]));
        break;
    case 4:
        r.needed = 22;
        break;
    default:
        r.needed = 10;
        break;
    }
    if (bytes.size() < r.needed) return r;
    r.status = SocksReply::success;
    r.message = texts[0];
    return r;
}

SocksReply parse_socks4_reply(std::string_view bytes) {
    static const char* const texts[] = {"Connected", "Connection failed !", "Identd not running !",
                                        "Identd response does not match user name !"};
    SocksReply r;
    r.needed = 8;
    if (bytes.size() < 2) return r;
    unsigned code = static_cast<unsigned char>(bytes[1]);
    if (code >= 90 && code <= 93) {
        // A grant waits for all 8 reply bytes so that receive_reply can cut them whole; refusals
        // are reported as soon as the code byte is there.
        if (code == 90 && bytes.size() < 8) return r;
        r.message = texts[code - 90];
    } else {
        r.message = "Unknown error (" + std::to_string(code) + ") !";
    }
    r.status = code == 90 ? SocksReply::success : SocksReply::failure;
    return r;
}

namespace {

// Two port bytes, then four address bytes, each high byte first: port 80 and address 0x0A000001
// give 00 50 0A 00 00 01.
std::string port_and_address(unsigned long address, int port) {
    std::string out;
    out += char((port >> 8) & 0xFF);
    out += char(port & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((address >> shift) & 0xFF);
    return out;
}

} // namespace

std::string socks5_request_bytes(unsigned long address, int port) {
    std::string out{5, 1, 0, 1};
    std::string pa = port_and_address(address, port);
    // SOCKS 5 wants the address before the port, so the two halves are swapped after version 5,
    // command connect, reserved 0 and address type 1 (IPv4).
    return out + pa.substr(2) + pa.substr(0, 2);
}

std::string socks4_request_bytes(unsigned long address, int port, const std::string& user) {
    // The user id stops at a NUL or at 80 bytes and is followed by the terminating NUL the SOCKS 4
    // request ends with.
    std::string id = user.substr(0, std::min(user.find('\0'), std::size_t(80)));
    return std::string{4, 1} + port_and_address(address, port) + id + std::string(1, '\0');
}

namespace {

// A single send must take every byte; a partial send counts as failure.
bool send_exact(int fd, const std::string& bytes) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n == ssize_t(bytes.size());
}

enum { nothing_yet = 0, got_reply = 1, failed = -1 };

// Cuts the proxy's answer from the received bytes once it is whole; bytes the far end sends
// right after it stay there for the caller.
int receive_reply(int fd, std::string& received, SocksReply (*parse)(std::string_view),
                  bool in_reply_stage, std::string& message) {
    const int status = read_available(fd, received, 4096);
    if (status > 0) {
        if (status == ECONNRESET)
            message = "Connection reset by peer !";
        else if (status == ECONNREFUSED)
            message = "Connection refused !";
        else
            message = std::string(in_reply_stage ? "* SOCKS: " : "") +
                      "recv() error (errno=" + std::to_string(status) + ") !";
        return failed;
    }
    // An empty buffer on a closed socket fails with the message the caller already set.
    if (received.empty()) return status == read_closed ? failed : nothing_yet; // "Disconnected !"
    SocksReply reply = parse(received);
    if (reply.status == SocksReply::failure) {
        message = reply.message;
        return failed;
    }
    // Part of a reply on a socket that is closed can never complete, so it fails too.
    if (reply.status == SocksReply::incomplete) return status == read_closed ? failed : nothing_yet;
    received.erase(0, reply.needed);
    message = reply.message;
    return got_reply;
}

} // namespace

int socks_step(App& app, int& stage, std::time_t& stage_time, int socket, std::string& received,
               const Resolver& target, int port, std::string& message) {
    // Preset so that a close with nothing received reports this text through receive_reply.
    message = "Disconnected !";
    const std::time_t now = app.clock->now();
    auto fail = [&](const std::string& text) {
        message = text;
        stage = socks_done;
        return -1;
    };
    // A stage that needs the target's address waits while its name is looked up.
    auto target_ready = [&] { return target.poll() != Resolver::waiting; };
    auto unresolved = [&] { return fail("Unable to resolve name \"" + target.host() + "\" !"); };
    bool progressed = false;
    switch (stage) {
    case socks5_greeting:
        if (!socket_writable(socket)) break;
        if (!send_exact(socket, std::string{5, 1, 0}))
            return fail("Unable to send to SOCKS server !");
        stage = socks5_method;
        progressed = true;
        break;
    case socks5_method: {
        // The method reply is not read until the name lookup has finished, so the connect request
        // can follow it in the same step.
        if (!target_ready()) break;
        int r = receive_reply(socket, received, parse_socks5_method, false, message);
        if (r == failed) return fail(message);
        if (r == nothing_yet) break;
        if (target.poll() == Resolver::failed) return unresolved();
        if (!send_exact(socket, socks5_request_bytes(ntohl(target.address()), port)))
            return fail("Unable to send to SOCKS server !");
        // stage_time restarts when the connect request goes out, so the reply gets its own 16
        // seconds.
        stage_time = now;
        stage = socks5_reply;
        progressed = true;
        break;
    }
    case socks5_reply:
    case socks4_reply: {
        int r = receive_reply(socket, received,
                              stage == socks5_reply ? parse_socks5_reply : parse_socks4_reply,
                              stage == socks5_reply, message);
        if (r == failed) return fail(message);
        if (r == nothing_yet) break;
        stage = socks_done;
        return 0;
    }
    case socks4_request: {
        if (!socket_writable(socket) || !target_ready()) break;
        stage_time = now;
        if (target.poll() == Resolver::failed) return unresolved();
        // proxy_user is a fixed array; strnlen keeps the read inside it when it holds no NUL.
        std::string user(app.settings.proxy_user,
                         strnlen(app.settings.proxy_user, sizeof app.settings.proxy_user));
        if (!send_exact(socket, socks4_request_bytes(ntohl(target.address()), port, user)))
            return fail("Unable to send to SOCKS server !");
        stage = socks4_reply;
        progressed = true;
        break;
    }
    default:
        return 0;
    }
    // Only steps that made no progress count toward the limit: 16 seconds after stage_time was
    // last set, the negotiation ends with -2.
    if (!progressed && now - stage_time >= 16) {
        message = "Connection timeout !";
        stage = socks_done;
        return -2;
    }
    return 0;
}

} // namespace quavern
