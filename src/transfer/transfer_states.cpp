// What entering each transfer state implies.
#include "transfer/transfer_states.h"

namespace quavern {

namespace {

// The peer could not be reached, or hung up before it said a word.
bool failed_connect(TransferState from, TransferError error) {
    // enter_state counts these into failed_connects when a transfer ends. A connect, timeout or
    // proxy error always counts, but a closed connection counts only while connecting or
    // requesting, so a peer that hangs up mid-transfer does not add to the run.
    switch (error) {
    case error_conn:
    case error_conn_timeout:
    case error_proxy:
        return true;
    case error_conn_closed:
        return from == TransferState::connecting || from == TransferState::requesting;
    default:
        return false;
    }
}

} // namespace

void enter_state(TransferRecord& t, TransferState state, TransferError error, std::time_t now) {
    // The old state is read before the assignment because failed_connect judges the error by the
    // state being left.
    const TransferState from = t.state;
    t.state = state;
    // For example, done with error_offline keeps that error and restarts request_time, and a later
    // queued clears it again.
    t.error = state == TransferState::done ? error : error_none;
    t.refresh = true;
    switch (state) {
    case TransferState::pending:
        t.request_time = 0;
        break;
    case TransferState::queued:
        // Only the first entry sets it, so repeated queue answers keep measuring from the first
        // one, until connect resets it to 0.
        if (t.queued_since == 0) t.queued_since = now;
        t.request_time = now;
        break;
    case TransferState::waiting_push:
        t.request_time = now;
        break;
    case TransferState::connect:
        t.queued_since = 0; // the user answered
        break;
    case TransferState::connecting:
        t.connect_time = now;
        break;
    case TransferState::downloading:
        // Receiving data ends a run of failed connects, so only failures in a row count.
        t.failed_connects = 0;
        break;
    case TransferState::requesting:
        t.request_step = 0;
        t.requesting_time = now;
        break;
    case TransferState::done:
        if (error == error_offline) t.request_time = now;
        if (failed_connect(from, error)) ++t.failed_connects;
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
