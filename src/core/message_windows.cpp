#include "core/message_windows.h"

#include "core/app.h"

namespace quavern {

int open_message_window(App&, const std::string&, const std::string*) { return -1; }
void close_message_window(App&, int) {}

}  // namespace quavern
