// Row control shared by the menu, the pump and the server's answers: close, retry, and
// messages 204, 206 and 620.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>

#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "net/transfer_names.h"
#include "net/wire.h"
#include "transfer/pushes.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

namespace quavern {

namespace {

// The first Pending download of this user and file.
TransferRecord* pending_match(App& app, const std::string& user, const std::string& filename) {
    // Scans the slots in order and returns the first hit. User and file name must match exactly,
    // and rows past Pending are skipped, so an answer that arrives after the row moved on changes
    // nothing.
    for (auto& t : app.transfers.slots)
        if (t && is_download(*t) && t->state == TransferState::pending && t->user == user &&
            t->filename == filename)
            return t.get();
    return nullptr;
}

} // namespace

namespace {

// Shared by close and fail. An empty or out-of-range slot is ignored; otherwise the socket,
// resolver, buffers and file are released and the row becomes Done with the given error.
void end_transfer(App& app, int slot, TransferError error) {
    auto& slots = app.transfers.slots;
    if (slot < 0 || slot >= int(slots.size()) || !slots[slot]) return;
    TransferRecord& t = *slots[slot];
    // Socket 0 stands for none here. Both watches are dropped before the close so the view never
    // keeps a closed descriptor armed.
    if (t.socket > 0) {
        app.view->disarm_input(t.socket);
        app.view->disarm_output(t.socket);
        ::close(t.socket);
        t.socket = 0;
    }
    t.resolver.reset();
    t.from_peer.clear();
    t.to_peer.clear();
    enter_state(t, TransferState::done, error, app.clock->now());
    if (t.file) {
        std::fclose(t.file);
        t.file = nullptr;
    }
    console_printf(app, kind_transfer, "[%d] Disconnected !\n", t.number);
    // The server hears 219 for a download or 221 for an upload once only: the flag is cleared
    // after sending.
    if (t.server_notified && online(app.nap)) {
        send_message(app, is_download(t) ? 219 : 221, "%s", "");
        t.server_notified = false;
    }
}

} // namespace

// Passing the record's own error keeps whatever the row already showed.
void close_transfer(App& app, int slot) {
    const auto& slots = app.transfers.slots;
    if (slot >= 0 && slot < int(slots.size()) && slots[slot])
        end_transfer(app, slot, slots[slot]->error); // a cut connection keeps what it showed
}

void fail_transfer(App& app, int slot, TransferError error) {
    end_transfer(app, slot, error);
}

void close_finished_transfer(App& app, int slot) {
    const TransferRecord& t = *app.transfers.slots[slot];
    long long elapsed = (long long)(app.clock->now() - t.start_time);
    // The rate assumes the whole rest moved this session: expected 5,000,000, offset 1,000,000 and
    // 100 seconds give 40,000 cps, shown after 0:01:40. Zero seconds gives 0 instead of a
    // division.
    long long rate = elapsed > 0 ? (t.expected_size - t.offset) / elapsed : 0;
    console_printf(app, kind_transfer, "[%d] File %s successfully %s (%lld:%02lld:%02lld %s cps)\n",
                   t.number, t.local_path.c_str(), is_download(t) ? "received" : "sent",
                   elapsed / 3600, elapsed / 60 % 60, elapsed % 60, format_thousands(rate).c_str());
    close_transfer(app, slot);
}

void retry_transfer(App& app, int slot) {
    auto& slots = app.transfers.slots;
    // An upload is the other user's to ask for again.
    if (slot < 0 || slot >= int(slots.size()) || !slots[slot] || !is_download(*slots[slot])) return;
    TransferRecord& t = *slots[slot];
    // Pending or Queued downloads only get request_time cleared; otherwise only a Done row short
    // of its size is restarted.
    if (t.state == TransferState::pending || t.state == TransferState::queued) {
        t.request_time = 0;
        return;
    }
    // An expected size of 0 falls back to the listed size.
    bool incomplete = t.expected_size != 0 ? t.received < t.expected_size : t.received < t.size;
    if (t.state != TransferState::done || !incomplete) return;
    // A source whose bytes differed from the disk would only differ again.
    if (std::find(t.refused_users.begin(), t.refused_users.end(), t.user) != t.refused_users.end())
        return;
    restart_download(app, t);
}

// Clears every connection field but keeps received and makes it the new offset, so the next
// request resumes from the bytes on disk.
void restart_download(App& app, TransferRecord& t) {
    t.proxy_step = 0;
    t.request_time = t.connect_time = 0;
    t.peer_address = 0;
    t.peer_port = 0;
    t.server_notified = false;
    t.request_step = 0;
    t.start_time = t.requesting_time = t.last_data_time = 0;
    t.offset = t.received;
    enter_state(t, TransferState::pending, app.clock->now());
}

// Only rows holding a connection are failed as canceled; the data port closes last.
void cancel_open_transfers(App& app) {
    auto& slots = app.transfers.slots;
    for (int i = 0; i < int(slots.size()); ++i) {
        if (slots[i] && has_connection(*slots[i])) fail_transfer(app, i, error_canceled);
    }
    close_data_port(app);
}

void transfer_download_ack(App& app, const MessageTokens& tokens) {
    TransferRecord* t = pending_match(app, tokens[0], tokens[3]);
    if (!t) return;
    // Tokens are user, address, port and file name, with speed at index 5. A port that is not all
    // digits or is above 65535 becomes 0 and is stored in network order. A speed outside 0 to 10
    // becomes 0.
    t->peer_address = static_cast<unsigned long>(parse_number(tokens[1], 0, 0xFFFFFFFFLL));
    long long port = all_digits(tokens[2]) ? parse_number(tokens[2], 0, 65536) : 0;
    if (port > 65535) port = 0;
    t->peer_port = htons(static_cast<unsigned short>(port));
    long long speed = parse_number(tokens[5], -1, 11);
    t->link_speed = speed >= 0 && speed <= 10 ? int(speed) : 0;
    t->refresh = true;
    // A nonzero port such as 6699 means the peer listens and is connected to; port 0 hands the row
    // to the push path.
    if (port != 0) {
        enter_state(*t, TransferState::connect, app.clock->now());
        return;
    }
    download_needs_push(app, *t);
}

void transfer_download_error(App& app, const MessageTokens& tokens) {
    TransferRecord* t = pending_match(app, tokens[0], tokens[1]);
    if (!t) return;
    // Done with error_offline is what step_source_lookups watches for when deciding to seek
    // another source.
    enter_state(*t, TransferState::done, error_offline, app.clock->now());
    console_printf(app, kind_transfer, "[%d] User %s is not connected anymore !\n", t->number,
                   t->user.c_str());
}

void transfer_download_queued(App& app, const MessageTokens& tokens) {
    TransferRecord* t = pending_match(app, tokens[0], tokens[1]);
    if (!t) return;
    enter_state(*t, TransferState::queued, app.clock->now());
    console_printf(app, kind_transfer, "[%d] Download has been queued.\n", t->number);
}

} // namespace quavern
