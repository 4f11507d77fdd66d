#pragma once
// Transfer list: 500 slots, row i of ls_transfer_in shows slot i.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace quavern {

struct TransferRecord {
    int state = 0;
    int proxy_step = 0;
    int direction = 0;
    int socket = 0;
    std::time_t request_time = 0;
    std::time_t connect_time = 0;
    unsigned long peer_address = 0;  // IPv4 as the server sent it
    unsigned short peer_port = 0;    // network order
    int request_step = 0;
    int number = 0;
    int error = 0;
    bool refresh = false;
    bool server_notified = false;
    std::string user;
    std::string filename;
    std::string local_path;
    std::time_t start_time = 0;
    std::time_t requesting_time = 0;
    std::time_t last_data_time = 0;
    int link_speed = 0;
    long long size = 0;
    long long expected_size = 0;
    long long offset = 0;
    long long received = 0;
    std::FILE* file = nullptr;
};

struct TransferState {
    std::vector<std::unique_ptr<TransferRecord>> slots;  // at most 500, compacted
    int selected = -1;
    int counter = 0;
    int shown_count = 0;  // last value shown in "Inbound Transfers: %d"
};

}  // namespace quavern
