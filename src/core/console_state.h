#pragma once
// Console and message-window bookkeeping (100 message-window slots).
#include <array>
#include <memory>
#include <string>

namespace quavern {

struct InputHistory {
    std::array<std::string, 20> entries; // most recent first
    int position = 0;
    std::string saved_line;
};

struct MessageWindow {
    std::string user;
    long kept = 0;
    InputHistory history;
};

struct ConsoleState {
    long kept = 0;
    InputHistory history;
    std::array<std::unique_ptr<MessageWindow>, 100> windows;
    int menu_window = -1;
};

} // namespace quavern
