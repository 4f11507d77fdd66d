#pragma once
// The shared index as the program keeps it: built off the window's back in pump steps,
// announced to the server after the login as the outgoing queue drains, and brought up to
// date by a rescan (102 for what went, 100 for what came).
#include <string>

namespace quavern {

struct App;

// Indexes the outgoing folder anew (an indexing under way starts over); the index in use
// stays until the new one is complete. With sharing off the index empties at once.
// Progress shows in lb_info as "Indexing shared files: %d".
void start_share_index(App& app);
// Stops an indexing under way, keeping the index in use (closing the window).
void stop_share_index(App& app);

// One pump step: a bounded piece of the walk, then 100/102 while the server takes them.
void share_step(App& app);

// After the login the server knows none of our files: every one is announced again.
void announce_shares(App& app);

// A file that changed or went since it was indexed leaves the index (102 to the server).
void unshare_file(App& app, const std::string& name);

// How many files the server was told of in this session (0 while not logged in).
int shared_count(const App& app);

// The pump gives the walk this many entries, and stops early past the time budget; the
// announcing keeps the outgoing queue under the window.
inline constexpr int share_entries_per_step = 256;
inline constexpr long long share_step_budget_ns = 20'000'000;
inline constexpr std::size_t share_announce_window = 32 * 1024;
inline constexpr int share_announces_per_step = 1000;

} // namespace quavern
