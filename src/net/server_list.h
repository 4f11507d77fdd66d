#pragma once
// The server list: the built-in rows, servers.txt, the sort and the rows of ls_server, and
// the Server pane's buttons, gestures and menu.
#include <string>
#include <string_view>
#include <vector>

#include "core/server_list_state.h"

namespace quavern {

struct App;

// The network's public redirector, the first built-in row.
std::string redirector_host();
inline constexpr int redirector_port = 8875;
// The public server directory that "Download List" asks.
std::string directory_host();

inline constexpr std::size_t server_line_max = 999;
inline constexpr std::size_t server_address_max = 19;
inline constexpr std::size_t server_name_max = 99;

// The rows of servers.txt, at most `room` of them: lines with a "." read as "address port
// network users files gigs name"; words are cut to their field sizes, a line longer than
// server_line_max keeps only its start, and lines without a dot or a port are skipped.
std::vector<ServerEntry> parse_servers_text(std::string_view bytes, std::size_t room);

// Empties the table and adds the built-in rows (the redirector, and the configured server
// when it is another host).
void add_builtin_servers(App& app);
// Reads servers.txt after the built-in rows, then sorts and shows; -1 when it cannot be
// opened (nothing changes then).
int load_server_list(App& app);
// At start: the list, or the built-in rows alone when there is none.
void start_server_list(App& app);

void sort_server_list(App& app);
void show_server_list(App& app);
// "%s\t%s\t%d\t%s\t%s\t%s\t%s": name, address or mark, port, network, counts.
std::string server_row(const ServerEntry& entry);

// The host and port fields: connects there (the account must be set first).
void connect_to_server_fields(App& app);
// Makes the selected row the default server of the settings.
void set_default_server(App& app);
// "Download List": fetches the directory from host and port, stores and reloads it.
void download_server_list(App& app, const std::string& host, int port);

void register_server_list_handlers(App& app);

} // namespace quavern
