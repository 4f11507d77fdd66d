#include "net/dispatch.h"

#include "core/app.h"

namespace quavern {

void dispatch_message(App&, int, int, const std::string&) {}
void show_information_line(App&) {}

}  // namespace quavern
