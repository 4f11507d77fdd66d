/*
 * Formats IPv4 addresses for peer sockets: dotted_address turns an address held in network order
 * into dotted text through inet_ntop.
 */
#include "net/peer_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quavern {

std::string dotted_address(unsigned long address) {
    in_addr a{};
    a.s_addr = static_cast<in_addr_t>(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace quavern
