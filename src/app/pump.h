#pragma once
// The pump: every 100 ms and on socket input, advances player, connection and transfers.
namespace quavern {

struct App;

void pump(App& app);
// Lets the toolkit process pending events once, with pump runs inside it refused.
void process_events_guarded(App& app);

}  // namespace quavern
