#include "net/commands.h"

#include "core/app.h"

namespace quavern {

void run_command(App&, const std::string&) {}

} // namespace quavern
