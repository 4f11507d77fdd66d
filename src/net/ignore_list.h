#pragma once
// The ignore list: kept in ignore.txt beside the hot list (one nick a line), told to the
// server after every login, and applied by the client too, since a server may not filter.
#include <string>
#include <string_view>
#include <vector>

namespace quavern {

struct App;
struct MessageTokens;

inline constexpr std::size_t max_ignored = 1000;
inline constexpr std::size_t ignore_nick_limit = 64;      // longer words are not nicks
inline constexpr std::size_t ignore_file_limit = 1 << 20; // bytes read at most

// The nicks a file's bytes give: only whole lines (a file cut short loses no more than the
// line it was cut in), the first word of each, once each letter case aside, at most 1000.
std::vector<std::string> parse_ignore_text(std::string_view bytes);
std::string format_ignore_text(const std::vector<std::string>& nicks);

void load_ignore_list(App& app); // start-up; a missing or unreadable file gives an empty list
bool is_ignored(const App& app, std::string_view nick);
// Each changes the list, saves it and tells the server when logged in; false when nothing
// changed (already there, not there, not a nick).
bool ignore_user(App& app, const std::string& nick);
bool unignore_user(App& app, const std::string& nick);

// After every login: one 322 per ignored user.
void send_ignore_list(App& app);
// /ignore, /unignore, /ignorelist, /clearignore; false for any other command word.
bool run_ignore_command(App& app, const MessageTokens& t);
// The server's answers 320..326.
void ignore_reply(App& app, int type, const MessageTokens& t);

} // namespace quavern
