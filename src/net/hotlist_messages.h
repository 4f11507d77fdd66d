#pragma once
// The server's hot-list and browse messages (209, 210, 212, 213) applied to the tables.
namespace quavern {

struct App;
struct MessageTokens;

void hotlist_user_online(App& app, const MessageTokens& t);  // message 209
void hotlist_user_offline(App& app, const MessageTokens& t); // message 210
void browse_entry(App& app, const MessageTokens& t);         // message 212
void browse_end(App& app);                                   // message 213

} // namespace quavern
