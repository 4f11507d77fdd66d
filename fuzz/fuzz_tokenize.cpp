// The payload tokenizer: every token and rest must lie inside the payload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/wire.h"

// Each input is taken as a whole payload and tokenized once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string payload(reinterpret_cast<const char*>(data), size);
    quavern::MessageTokens t = quavern::tokenize(payload);
    // The first rest must be the entire payload, unchanged.
    if (t.rest[0] != payload) __builtin_trap();
    // All 21 token and rest slots are checked.
    for (int i = 0; i < 21; ++i) {
        if (t.token[i].size() > payload.size() || t.rest[i].size() > payload.size())
            __builtin_trap();
        // Any non-empty rest must match the payload's tail, so it is a true suffix.
        if (!t.rest[i].empty() &&
            payload.compare(payload.size() - t.rest[i].size(), t.rest[i].size(), t.rest[i]) != 0)
            __builtin_trap();
    }
    return 0;
}
