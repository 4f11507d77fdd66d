#pragma once
// Search requests and the result table shown in tr_search.
#include <string>

namespace quavern {

struct App;
struct MessageTokens;

void search_result(App& app, const MessageTokens& t);  // message 201
void search_end(App& app);                             // message 202
void search_abort(App& app);                           // the connection went away
void register_search_handlers(App& app);

}  // namespace quavern
