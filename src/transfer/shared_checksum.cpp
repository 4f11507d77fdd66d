#include "transfer/shared_checksum.h"

#include <openssl/evp.h>

namespace quavern {

namespace {

// Fetched once: looking the algorithm up for every file costs more than hashing a small one.
const EVP_MD* md5() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

} // namespace

std::string md5_hex(std::string_view head) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!md5() || EVP_Digest(head.data(), head.size(), digest, &length, md5(), nullptr) != 1 ||
        length != 16)
        return std::string(32, '0');
    static const char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}

} // namespace quavern
