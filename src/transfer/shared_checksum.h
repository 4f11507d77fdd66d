#pragma once
// The checksum other clients send for a shared file: MD5 of its first 299,008 bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace quavern {

inline constexpr std::size_t checksum_bytes = 299008;

// Lowercase hex MD5 of `head` (OpenSSL); 32 zeros where MD5 is not available (a FIPS-only
// library), which servers accept as they never check it.
std::string md5_hex(std::string_view head);

} // namespace quavern
