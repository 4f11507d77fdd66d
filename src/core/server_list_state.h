#pragma once
// The server list (1000 rows: the two built-in rows, then servers.txt) and the state of the
// short HTTP exchanges: the directory download and the update check.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavern {

enum ServerSpecial { server_listed = 0, server_default = 1, server_redirector = 2 };

struct ServerEntry {
    int special = server_listed;
    int kind = 2;        // 1 redirector, 2 index server
    std::string host;    // the server name of a list row
    std::string address; // dotted address of a list row, at most 19 characters
    int port = 0;
    std::string network;
    int users = -1, files = -1, gigs = -1; // -1 = none reported
};

inline constexpr std::size_t server_slots = 1000;

// What the exchanges remember between calls: the resolved hosts, so that an open
// connection to the same host and port is used again.
struct ExchangeMemory {
    std::string local_host;
    std::uint32_t local_address = 0;
    std::string remote_host;
    int remote_port = 0;
    std::uint32_t remote_address = 0;
};

struct ServerListState {
    std::vector<std::unique_ptr<ServerEntry>> entries;
    int selected = -1;

    bool download_running = false;
    bool long_request = false; // the directory request form for the next attempt
    int directory_socket = -1;
    bool update_running = false;
    int update_socket = -1;
    ExchangeMemory exchange;

    // Where the exchanges go; empty host and port 0 mean the built-in ones (tests point
    // them at loopback).
    std::string directory_host, update_host;
    int directory_port = 0, update_port = 0;
};

} // namespace quavern
