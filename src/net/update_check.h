#pragma once
// Asks the update host whether a newer version than this one exists.
#include <string>

namespace quavern {

struct App;

inline constexpr int update_unavailable = -20;   // a status other than 200
inline constexpr int update_unknown_reply = -21; // no end of the headers

// 1 a newer version exists, 0 none (or a check is already under way), else an error code
// of the exchange or one of the two above. Records the time of the check in the settings.
int check_for_update(App& app);
std::string update_error_text(int code);

// The own version text the fetched one is compared with.
std::string own_version_text();

// Fills the App's update hooks.
void register_update_check(App& app);

} // namespace quavern
