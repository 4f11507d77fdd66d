#pragma once
// Users whose private messages and channel lines are not shown.
#include <string>
#include <vector>

namespace quavern {

struct IgnoreState {
    std::vector<std::string> nicks; // in the order they were added; letter case aside, once each
};

} // namespace quavern
