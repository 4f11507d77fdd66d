#include "media/library.h"

#include "core/app.h"

namespace quavern {

void register_library_handlers(App&) {}

} // namespace quavern
