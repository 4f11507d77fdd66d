#pragma once
// The pump: every 100 ms and on socket input, advances player, connection and transfers.
namespace quavern {

struct App;

void pump(App& app);

}  // namespace quavern
