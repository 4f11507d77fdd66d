#pragma once
// A test that needs a program from the system skips when it is not installed, unless
// QUAVERN_REQUIRE_TOOLS=1 is set (CI sets it), where a missing program is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quavern::test {

inline bool tools_required() {
    const char* v = std::getenv("QUAVERN_REQUIRE_TOOLS");
    return v && std::strcmp(v, "0") != 0 && *v;
}

inline bool tool_installed(const char* path) {
    return ::access(path, X_OK) == 0;
}

} // namespace quavern::test

// Skips (or fails, when tools are required) the current test if `path` is not installed.
#define QUAVERN_REQUIRE_TOOL(path)                                                                 \
    do {                                                                                           \
        if (!::quavern::test::tool_installed(path)) {                                              \
            if (::quavern::test::tools_required()) FAIL() << (path) << " is not installed";        \
            GTEST_SKIP() << (path) << " is not installed";                                         \
        }                                                                                          \
    } while (0)
