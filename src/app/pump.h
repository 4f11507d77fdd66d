#pragma once
// The pump: every 100 ms and on socket input, advances player, connection and transfers.
namespace quavern {

struct App;

inline constexpr long long redraw_interval_ns = 500'000'000;
inline constexpr long long player_interval_ns = 100'000'000;
inline constexpr long long update_check_interval_s = 604800; // a week

void pump(App& app);
// Runs app.hooks.check_for_update once a week while logged in without a proxy; does
// nothing while that hook is not set.
void run_update_check_when_due(App& app);

} // namespace quavern
