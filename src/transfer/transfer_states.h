#pragma once
// A transfer record's state: what each state implies is set in one place, and the questions
// asked of a record's state are answered here rather than by comparing numbers everywhere.
#include <ctime>

#include "core/transfer_state.h"

namespace quavern {

// The only way a record's state and error change. Done keeps the error given (none: the
// file is whole); every other state clears it. Each state's clock starts here: connecting
// the connect timer, requesting the request timer, queued and offline the wait before asking
// again, pending asks the server at the next run. It also keeps the facts that make a
// download look for another source: how long it has been queued, failed connects in a row.
void enter_state(TransferRecord& t, TransferState state, TransferError error, std::time_t now);
inline void enter_state(TransferRecord& t, TransferState state, std::time_t now) {
    enter_state(t, state, error_none, now);
}

inline bool is_download(const TransferRecord& t) {
    return t.direction == TransferDirection::download;
}
inline bool is_upload(const TransferRecord& t) {
    return t.direction == TransferDirection::upload;
}
inline bool is_done(const TransferRecord& t) {
    return t.state == TransferState::done;
}
// Ended with every byte moved.
inline bool is_whole(const TransferRecord& t) {
    return t.state == TransferState::done && t.error == error_none;
}
// Holds or is setting up a connection (or, for a push, waits for the peer's one).
bool has_connection(const TransferRecord& t);

// Which list shows a direction's rows: 0 ls_transfer_in, 1 ls_transfer_out.
inline int list_index(TransferDirection d) {
    return d == TransferDirection::download ? 0 : 1;
}

} // namespace quavern
