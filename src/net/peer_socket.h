#pragma once
// Non-blocking TCP sockets towards peers and proxies.
#include <string>

#include "net/sockets.h"  // socket_writable

namespace quavern {

// "a.b.c.d" of an address kept in network order.
std::string dotted_address(unsigned long address);

} // namespace quavern
