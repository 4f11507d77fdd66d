/*
 * Builds the name others see: a fixed Windows-style prefix, with every slash turned into a
 * backslash.
 */
#include "transfer/shared_name.h"

#include <algorithm>

namespace quavern {

std::string shared_name(const std::string& relative) {
    std::string name = "C:\\Shared\\" + relative;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace quavern
