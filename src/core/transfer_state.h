#pragma once
// Transfer list: 500 slots shared by downloads (ls_transfer_in) and uploads
// (ls_transfer_out); each list's rows are keyed by record id.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quavern {

class Resolver;
class MpegWalk;
struct SourceLookup;

// One set of states for both directions. A record's state and error change only through
// enter_state (transfer/transfer_states.h), which also sets what each state implies.
enum class TransferState {
    idle = 0,
    connect = 1,    // peer address known, connect on the next tick
    connecting = 2, // connect or SOCKS under way
    requesting = 3, // a download waits for "1", then the size; an upload for the offset
    downloading = 4,
    pending = 5, // waiting to ask the server
    queued = 6,
    done = 7, // ended: whole when the error is none
    uploading = 8,
    waiting_push = 9, // the sharer cannot take connections: it is to connect to us
};

enum class TransferDirection { download = 0, upload = 1 };

enum TransferError {
    error_none = 0,
    error_conn = 1,
    error_proxy = 2,
    error_conn_timeout = 3,
    error_conn_closed = 4,
    error_no_ack = 5,
    error_file = 6,
    error_not_found = 7,
    error_req_timeout = 8,
    error_incomplete = 9,
    error_write = 10,
    error_too_much = 11,
    error_trans_timeout = 12,
    error_firewalled = 13,
    error_offline = 14,
    error_canceled = 15,
    error_read = 16,            // an upload could not read its file
    error_both_firewalled = 17, // neither side can take a connection
    error_resume_mismatch = 18, // the peer's bytes before the resume point differ from the disk
    error_damaged = 19,         // received whole, but its MPEG frames break or run short
};

inline const char* transfer_state_text(TransferState state) {
    static const char* const texts[] = {
        "",        "Connecting", "Connecting", "Requesting", "Downloading",
        "Pending", "Queued",     "Done",       "Uploading",  "Waiting for push"};
    const int i = int(state);
    return i >= 0 && i <= 9 ? texts[i] : "";
}

inline const char* transfer_error_text(int error) {
    static const char* const texts[] = {
        "",          "Conn Err",      "Proxy Err",       "Conn Timeout",    "Conn Closed",
        "No Ack",    "File Err",      "Not Found",       "Req Timeout",     "Incomplete",
        "Write Err", "Too Much Data", "Trans Timeout",   "Firewalled",      "User Offline",
        "Canceled",  "Read Err",      "Both firewalled", "Resume mismatch", "Damaged"};
    return error >= 0 && error <= 19 ? texts[error] : "";
}

struct TransferRecord {
    TransferState state = TransferState::idle;
    int proxy_step = 0;
    TransferDirection direction = TransferDirection::download;
    int socket = 0;
    std::time_t request_time = 0;
    std::time_t connect_time = 0;
    unsigned long peer_address = 0; // IPv4 as the server sent it (network order in memory)
    unsigned short peer_port = 0;   // network order
    int request_step = 0;
    int number = 0;
    TransferError error = error_none;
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
    std::uint64_t id = 0;               // never reused: rows and selections name a record by it
    std::shared_ptr<Resolver> resolver; // the proxy's name, while it is looked up
    std::string from_peer;              // bytes not yet parsed or written
    std::string to_peer;                // an upload's size digits, until the socket takes them
    std::int64_t last_byte_ns = 0;      // a pushed upload: when the offset digits last grew
    // A resume asks again for the bytes before the resume point: what the disk holds there,
    // until the peer's bytes matched it. A peer whose bytes differ is not asked again.
    std::string overlap;
    std::vector<std::string> refused_users;
    int seconds = 0;                  // the play length the search or browse gave, 0 unknown
    std::string checksum;             // the search's or browse's, to find other sources
    std::shared_ptr<MpegWalk> verify; // a finished file's frame walk, while it runs
    // Other sources: the look under way, and what makes a row look by itself.
    std::shared_ptr<SourceLookup> lookup;
    std::time_t last_look = 0;
    std::time_t queued_since = 0; // the first Queued answer of an unbroken run
    int failed_connects = 0;      // attempts in a row that could not reach the peer
};

// How far before the end of what is on disk a resume asks from.
inline constexpr long long resume_overlap = 4096;

inline constexpr int max_transfers = 500;
inline constexpr std::size_t transfer_buffer_size = 80000;

struct TransferTable {
    std::vector<std::unique_ptr<TransferRecord>> slots; // at most 500, compacted
    // What each list shows, row by row: record ids, downloads [0] and uploads [1]. A row
    // stays where it is while slots are compacted under it.
    std::vector<std::uint64_t> rows[2];
    std::uint64_t selected = 0;        // id of the download row last picked, 0 none
    std::uint64_t selected_upload = 0; // id of the upload row last picked, 0 none
    int counter = 0;
    int shown_count = 0; // last value shown in "Inbound Transfers: %d"
    std::uint64_t next_id = 1;
    // 215s sent and not yet ended by a 217, oldest first: the asking row and when.
    struct ChecksumQuery {
        std::uint64_t id = 0;
        std::time_t sent = 0;
    };
    std::deque<ChecksumQuery> checksum_queries;
    std::vector<char> buffer; // receive buffer, allocated on first download
};

} // namespace quavern
