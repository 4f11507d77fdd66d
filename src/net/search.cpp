#include "net/search.h"

#include "core/app.h"
#include "net/wire.h"

namespace quavern {

void search_result(App&, const MessageTokens&) {}
void search_end(App&) {}
void search_abort(App& app) { app.nap.searching = false; }
void register_search_handlers(App&) {}

}  // namespace quavern
