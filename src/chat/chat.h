#pragma once
// Channels joined to the program: the dispatcher's and the commands' hooks, the connection's
// moments, the channel windows' events and the member list's pop-up menu.
namespace quavern {

struct App;

void register_chat(App& app);

} // namespace quavern
