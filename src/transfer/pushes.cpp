// Pushed transfers both ways: a download whose sharer connects to our data port with SEND,
// and an upload we push ourselves when a 501 says the downloader is waiting for us.
#include "transfer/pushes.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>

#include "core/app.h"
#include "core/console.h"
#include "core/settings.h"
#include "net/sockets.h"
#include "net/transfer_names.h"
#include "net/wire.h"
#include "transfer/push_request.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

namespace quavern {

namespace {

// Counted in seconds from requesting_time, not from the last byte, so a peer that trickles its
// answer still fails after 60 seconds.
constexpr long push_answer_seconds = 60; // connected, until the offset digits are there

// The size a SEND must announce: the one the peer gave last time, else the search's.
long long known_size(const TransferRecord& t) {
    // A nonzero expected_size wins: with expected_size 0 and a search size of 4,000,000 the result
    // is 4,000,000, and with expected_size 3,999,000 it is 3,999,000, whatever the search said.
    return t.expected_size != 0 ? t.expected_size : t.size;
}

// The offset digits are there: send from that offset on.
void push_from(App& app, int slot, long long offset) {
    TransferRecord& t = *app.transfers.slots[slot];
    // The '1' and the offset digits were read here, so input watching stops and the buffer empties
    // before the upload starts at that offset.
    app.view->disarm_input(t.socket);
    t.from_peer.clear();
    begin_upload(app, slot, offset);
}

// Requesting step of an upload we pushed. The peer's first byte must be '1', our SEND line answers
// it once, and the offset digits that follow start the upload. A wrong first byte, a bad offset, a
// closed connection or the time-out each fail the row.
void step_push_answer(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    const std::size_t before = t.from_peer.size();
    const int status = read_available(t.socket, t.from_peer, 32);
    const std::int64_t now_ns = app.clock->now_ns();
    // last_byte_ns moves only when bytes arrived, so the gap checked below measures how long the
    // offset digits have been quiet.
    if (t.from_peer.size() != before) t.last_byte_ns = now_ns;
    if (!t.from_peer.empty() && t.from_peer[0] != '1') {
        console_printf(app, kind_transfer, "[%d] Unknown response from remote \"%c\" !\n", t.number,
                       t.from_peer[0]);
        fail_transfer(app, slot, error_no_ack);
        return;
    }
    // request_step 0 means SEND has not gone out yet; setting it to 1 keeps it to one SEND however
    // many bytes follow.
    if (!t.from_peer.empty() && t.request_step == 0) {
        console_printf(app, kind_transfer, "[%d] Sending file ...\n", t.number);
        send_short(t.socket, "SEND");
        send_short(t.socket, field_text(app.settings.user_name) + " \"" + t.filename + "\" " +
                                 std::to_string(t.size));
        t.request_step = 1;
        t.refresh = true;
    }
    if (t.request_step == 1) {
        // substr(1) skips the '1', so only what follows it is parsed as the offset against t.size.
        const PushOffset o = parse_push_offset(std::string_view(t.from_peer).substr(1), t.size);
        if (o.status == PushOffset::invalid) {
            console_printf(app, kind_transfer, "[%d] Bad response from remote: \"%s\"\n", t.number,
                           t.from_peer.substr(1).c_str());
            fail_transfer(app, slot, error_not_found);
            return;
        }
        // A settled offset starts at once; an open one starts after digits_settle_ns with no new
        // byte. Both need the connection still open: a closed one fails below even with the digits
        // in hand.
        if (status == read_open &&
            (o.status == PushOffset::settled ||
             (o.status == PushOffset::open && now_ns - t.last_byte_ns >= digits_settle_ns))) {
            push_from(app, slot, o.offset);
            return;
        }
    }
    if (status != read_open) {
        // Only positive statuses have a text to print; the row fails either way.
        if (status > 0)
            console_printf(app, kind_transfer, "[%d] %s\n", t.number,
                           receive_error_text(status).c_str());
        fail_transfer(app, slot, error_conn_closed);
        return;
    }
    if (app.clock->now() - t.requesting_time > push_answer_seconds) {
        console_printf(app, kind_transfer, "[%d] Request timeout !\n", t.number);
        fail_transfer(app, slot, error_req_timeout);
    }
}

} // namespace

void download_needs_push(App& app, TransferRecord& t) {
    // Our data port 0 means the peer cannot reach us either, so the row ends at once and no 500
    // goes out.
    if (app.data_port.port == 0) {
        enter_state(t, TransferState::done, error_both_firewalled, app.clock->now());
        console_printf(app, kind_transfer,
                       "[%d] User %s is firewalled and so are you: both users are firewalled, no "
                       "transfer is possible !\n",
                       t.number, t.user.c_str());
        return;
    }
    enter_state(t, TransferState::waiting_push, app.clock->now());
    console_printf(app, kind_transfer,
                   "[%d] User %s is firewalled, waiting for the user to connect ...\n", t.number,
                   t.user.c_str());
    // The 500 names the user and the quoted file. step_waiting_push then bounds the wait, and
    // answer_push matches the peer's SEND to this row.
    send_message(app, 500, "%s \"%s\"", t.user.c_str(), t.filename.c_str());
}

void step_waiting_push(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // The limit is strictly exceeded: with request_time 100, now 160 still waits and now 161 turns
    // the row Pending.
    if (app.clock->now() - t.request_time <= push_wait_seconds) return;
    console_printf(app, kind_transfer, "[%d] User %s did not connect, asking again ...\n", t.number,
                   t.user.c_str());
    // Like User Offline: Pending again, and the server is asked at once.
    enter_state(t, TransferState::pending, app.clock->now());
}

// Decides on a SEND that arrived on the data port: wait for more bytes, refuse, or take it with
// the row's index. Only a download in waiting_push whose user and filename match the request is
// considered.
PushAnswer answer_push(const App& app, std::string_view received) {
    const PushRequest r = parse_push_request(received);
    if (r.status == PushRequest::incomplete) return {};
    if (r.status == PushRequest::invalid) return {PushAnswer::refuse};
    const auto& slots = app.transfers.slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const TransferRecord* t = slots[i].get();
        if (!t || !is_download(*t) || t->state != TransferState::waiting_push ||
            t->user != r.nick || t->filename != r.name)
            continue;
        // The announced size is compared with known_size: equal takes the connection for this row,
        // partial waits for more bytes, and differs refuses.
        switch (push_size_fits(r.size, known_size(*t))) {
        case PushSize::equal:
            return {PushAnswer::take, int(i)};
        case PushSize::partial:
            return {};
        case PushSize::differs:
            return {PushAnswer::refuse};
        }
    }
    return {PushAnswer::refuse}; // nothing we asked for, or not from this user
}

void start_pushed_download(App& app, int slot, int socket) {
    TransferRecord& t = *app.transfers.slots[slot];
    t.socket = socket;
    // Fixes the size for this transfer: with expected_size 0 the search's size is copied in, so
    // later checks read one value.
    t.expected_size = known_size(t);
    t.from_peer.clear();
    t.refresh = true;
    console_printf(app, kind_transfer, "[%d] User %s connected to send the file ...\n", t.number,
                   t.user.c_str());
    // A pushed resume is checked as a direct one: the peer sends the overlap again first.
    send_short(socket, std::to_string(download_request_offset(t)));
    // Input is watched only after the offset digits have gone out; begin_download_data then opens
    // the file with the size now known.
    app.view->arm_input(socket);
    begin_download_data(app, slot);
}

// Handles a 501: tokens 0 to 3 are nick, address, port and name, and token 5 is the link speed.
// The row is added with the push flag set, and connecting out is left to step_push_upload.
void push_requested(App& app, const MessageTokens& tokens) {
    const std::string& nick = tokens[0];
    const std::string& name = tokens[3];
    // A port that is not all digits becomes 0, and the range check below drops the message; so do
    // 0 and anything above 65535.
    const long long port = all_digits(tokens[2]) ? parse_number(tokens[2], 0, 65536) : 0;
    if (nick.empty() || name.empty() || port <= 0 || port > 65535) return;
    const char* refusal = nullptr;
    const int slot = add_upload_row(app, nick, name, true, refusal);
    // A negative slot means add_upload_row refused; its reason goes to the status console and no
    // row exists.
    if (slot < 0) {
        console_printf(app, kind_status, "* %s asked for \"%s\" to be sent: %s\n", nick.c_str(),
                       name.c_str(), refusal);
        return;
    }
    TransferRecord& t = *app.transfers.slots[slot];
    t.peer_address = static_cast<unsigned long>(parse_number(tokens[1], 0, 0xFFFFFFFFLL));
    // Stored in network byte order, as htons gives it.
    t.peer_port = htons(static_cast<unsigned short>(port));
    long long speed = parse_number(tokens[5], -1, 11);
    // Any parsed speed outside 0 to 10 is stored as 0.
    t.link_speed = speed >= 0 && speed <= 10 ? int(speed) : 0;
    console_printf(app, kind_transfer, "[%d] User %s cannot take connections: sending %s ...\n",
                   t.number, nick.c_str(), t.local_path.c_str());
}

void step_push_upload(App& app, int slot) {
    // Connect and Connecting run the connect step shared with downloads, and Requesting reads the
    // peer's answer; any other state has nothing to do here.
    switch (app.transfers.slots[slot]->state) {
    case TransferState::connect:
    case TransferState::connecting:
        peer_connect_step(app, slot);
        break;
    case TransferState::requesting:
        step_push_answer(app, slot);
        break;
    default:
        break;
    }
}

} // namespace quavern
