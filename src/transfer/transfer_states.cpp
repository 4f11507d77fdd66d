// What entering each transfer state implies.
#include "transfer/transfer_states.h"

namespace quavern {

void enter_state(TransferRecord& t, TransferState state, TransferError error, std::time_t now) {
    t.state = state;
    t.error = state == TransferState::done ? error : error_none;
    t.refresh = true;
    switch (state) {
    case TransferState::pending:
        t.request_time = 0;
        break;
    case TransferState::queued:
    case TransferState::waiting_push:
        t.request_time = now;
        break;
    case TransferState::connecting:
        t.connect_time = now;
        break;
    case TransferState::requesting:
        t.request_step = 0;
        t.requesting_time = now;
        break;
    case TransferState::done:
        if (error == error_offline) t.request_time = now;
        break;
    default:
        break;
    }
}

bool has_connection(const TransferRecord& t) {
    switch (t.state) {
    case TransferState::connect:
    case TransferState::connecting:
    case TransferState::requesting:
    case TransferState::downloading:
    case TransferState::uploading:
        return true;
    default:
        return false;
    }
}

} // namespace quavern
