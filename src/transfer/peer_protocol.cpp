// The download state machine the pump runs for every row of the transfer list.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/console.h"
#include "core/mpeg_walk.h"
#include "core/text.h"
#include "net/resolver.h"
#include "net/sockets.h"
#include "net/socks.h"
#include "net/transfer_names.h"
#include "net/wire.h"
#include "transfer/peer_reply.h"
#include "transfer/pushes.h"
#include "transfer/source_lookup.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"
#include "transfer/uploads.h"

namespace quavern {

namespace {

// Limits on differences of app.clock->now(): connect_limit is counted from connect_time,
// request_limit from requesting_time and data_limit from last_data_time.
constexpr std::time_t connect_limit = 30, request_limit = 60, data_limit = 180;
// A queued row returns to pending queued_wait after request_time, and a row done with
// error_offline after offline_wait; step_pending resends at most once per request_interval.
constexpr std::time_t queued_wait = 20, offline_wait = 60, request_interval = 15;
// What one row takes per pump run at most: a peer at full speed must not keep the pump
// from the server and the other rows; the notifier brings the pump back for the rest.
constexpr int download_buffers_per_run = 4;

void sound(App& app, int number) {
    if (app.settings.sounds_enabled) play_sound(app, number);
}

// Turns an errno from a receive into a console line; the two common ones get their own text.
void report_receive_error(App& app, const TransferRecord& t, int error_number) {
    if (error_number == ECONNRESET)
        console_printf(app, kind_transfer, "[%d] Connection reset by peer !\n", t.number);
    else if (error_number == ECONNREFUSED)
        console_printf(app, kind_transfer, "[%d] Connection refused !\n", t.number);
    else
        console_printf(app, kind_transfer, "[%d] recv() error (errno=%d) !\n", t.number,
                       error_number);
}

// "a.b.c.d" of an address kept in network order.
std::string dotted_address(unsigned long address) {
    in_addr a{};
    // The address is already in network order, so it is stored unconverted.
    a.s_addr = static_cast<in_addr_t>(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// EINTR counts too, so an interrupted call is treated like an empty socket.
bool would_block(int error_number) {
    return error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == EINTR;
}

void step_pending(App& app, TransferRecord& t) {
    std::time_t now = app.clock->now();
    // Nothing is sent while the server is offline; request_time moves only when a request actually
    // goes out.
    if (now - t.request_time <= request_interval || !online(app.nap)) return;
    t.request_time = now;
    t.refresh = true;
    // "Rei" or "I" completes the word, depending on whether a resume offset exists.
    console_printf(app, kind_transfer, "[%d] %snitiating download of \"%s\" from user %s ...\n",
                   t.number, t.offset ? "Rei" : "I", remote_file_part(t.filename).c_str(),
                   t.user.c_str());
    send_message(app, 203, "%s \"%s\"", t.user.c_str(), t.filename.c_str());
}

// The port to connect to: the proxy's, or the peer's.
int connect_port(const App& app, const TransferRecord& t) {
    // A nonzero proxy_step means the connection goes through the proxy; peer_port is in network
    // order, hence ntohs.
    return t.proxy_step != 0 ? int(app.settings.proxy_port) : ntohs(t.peer_port);
}

// Declared ahead because step_connect calls it right away.
void step_connecting(App& app, int slot);

// Starts the lookup of the host to connect to; step_connecting opens the socket once the
// answer is there (a peer's dotted address answers at once, a proxy's name may take a while).
void step_connect(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // socks_first_stage yields 0 when no proxy is used; every later check relies on that.
    t.proxy_step = socks_first_stage(int(app.settings.proxy_mode));
    std::string peer = dotted_address(t.peer_address);
    int port = ntohs(t.peer_port);
    console_printf(app, kind_transfer, "[%d] Connecting to user %s at %s (%d)\n", t.number,
                   t.user.c_str(), peer.c_str(), port);
    std::string host = peer;
    if (t.proxy_step != 0) {
        host = field_text(app.settings.proxy_host);
        console_printf(app, kind_transfer, "[%d] SOCKS: Connecting to SOCKS server %s (%d)\n",
                       t.number, host.c_str(), connect_port(app, t));
    }
    // No address from the server and no proxy: nothing to connect to.
    t.resolver = std::make_shared<Resolver>(t.peer_address == 0 && t.proxy_step == 0 ? "" : host);
    // from_peer collects the proxy's replies and then the peer's bytes, so leftovers of an earlier
    // attempt must go.
    t.from_peer.clear();
    enter_state(t, TransferState::connecting, app.clock->now());
    step_connecting(app, slot); // an address is answered at once
}

void open_transfer_socket(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    int error_number = 0;
    // On success and on failure alike the resolver is dropped: its answer has been used.
    int fd = open_nonblocking_socket_to(t.resolver->address(), connect_port(app, t), &error_number);
    t.resolver.reset();
    if (fd >= 0) {
        t.socket = fd;
        app.view->arm_input(fd);
        return;
    }
    // Negative values name the step that failed; any other negative is a failed connect, with
    // errno when one was set.
    switch (fd) {
    case open_no_socket:
        console_printf(app, kind_transfer, "[%d] Unable to get a socket !\n", t.number);
        break;
    case open_nonblocking_failed:
        console_printf(app, kind_transfer, "[%d] Unable to set non-blocking socket !\n", t.number);
        break;
    default:
        if (error_number)
            console_printf(app, kind_transfer, "[%d] Unable to connect (errno=%d) !\n", t.number,
                           error_number);
        else
            console_printf(app, kind_transfer, "[%d] Unable to connect !\n", t.number);
    }
    // The row ends here directly, so step_connecting sees a done state afterwards.
    enter_state(t, TransferState::done, error_conn, app.clock->now());
}

void step_connecting(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // Until a socket exists, each call only polls the lookup; a missing resolver counts as a
    // failed lookup.
    if (t.socket <= 0) {
        Resolver::Status status = t.resolver ? t.resolver->poll() : Resolver::failed;
        if (status == Resolver::failed) {
            console_printf(app, kind_transfer, "[%d] Unable to resolve name \"%s\" !\n", t.number,
                           t.resolver && !t.resolver->host().empty()
                               ? t.resolver->host().c_str()
                               : dotted_address(t.peer_address).c_str());
            t.resolver.reset();
            enter_state(t, TransferState::done, error_conn, app.clock->now());
            return;
        }
        if (status == Resolver::resolved) open_transfer_socket(app, slot);
        // The state check skips the timeout when open_transfer_socket has just ended the row.
        if (t.socket <= 0) {
            if (t.state == TransferState::connecting &&
                app.clock->now() - t.connect_time > connect_limit) {
                console_printf(app, kind_transfer, "[%d] Connection timeout !\n", t.number);
                t.resolver.reset();
                enter_state(t, TransferState::done, error_conn_timeout, app.clock->now());
            }
            return;
        }
    }
    // Each call advances the proxy exchange by one step; the target is rebuilt from the peer's
    // dotted address every time, and a negative result ends the row with error_proxy.
    if (t.proxy_step != 0) {
        std::string message;
        Resolver target(dotted_address(t.peer_address));
        int r = socks_step(app, t.proxy_step, t.connect_time, t.socket, t.from_peer, target,
                           ntohs(t.peer_port), message);
        if (r < 0) {
            console_printf(app, kind_transfer, "[%d] SOCKS: %s\n", t.number, message.c_str());
            fail_transfer(app, slot, error_proxy);
        }
        return;
    }
    // A non-blocking connect has finished once the socket becomes writable; then the peer's "1" is
    // awaited.
    if (!socket_writable(t.socket)) {
        if (app.clock->now() - t.connect_time > connect_limit) {
            console_printf(app, kind_transfer, "[%d] Connection timeout !\n", t.number);
            fail_transfer(app, slot, error_conn_timeout);
        }
        return;
    }
    enter_state(t, TransferState::requesting, app.clock->now());
    console_printf(app, kind_transfer, "[%d] Waiting for ack ...\n", t.number);
}

// The first byte a resume asks for: the overlap is checked against the disk before the
// first byte is written, so a peer whose file differs cannot corrupt what is there.
long long request_offset(const TransferRecord& t) {
    // Asks for up to resume_overlap bytes before the resume point, but never before byte 0; an
    // offset of 0 requests from 0.
    return t.offset - std::min(resume_overlap, t.offset);
}

// Reads what the disk holds in the overlap and leaves the file at the resume point.
bool read_overlap(std::FILE* f, TransferRecord& t) {
    // The overlap holds min(resume_overlap, offset) bytes, read from request_offset onward.
    t.overlap.assign(std::size_t(t.offset - request_offset(t)), '\0');
    if (std::fseek(f, long(request_offset(t)), SEEK_SET) != 0 ||
        std::fread(t.overlap.data(), 1, t.overlap.size(), f) != t.overlap.size()) {
        t.overlap.clear();
        return false;
    }
    // The last seek goes to t.received, where the next write lands.
    return std::fseek(f, long(t.received), SEEK_SET) == 0;
}

// The size is complete: open the local file and start taking data.
void start_data(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // "r+b" keeps the bytes already on disk for a resume, while "wb" truncates; the "e" flag (a
    // glibc extension) opens the file close-on-exec.
    std::FILE* f = std::fopen(t.local_path.c_str(), t.offset != 0 ? "r+be" : "wbe");
    if (!f) {
        console_printf(app, kind_transfer, "[%d] Unable to open file %s !\n", t.number,
                       t.local_path.c_str());
        fail_transfer(app, slot, error_file);
        return;
    }
    // Unbuffered: a full disk shows on the write that hit it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    // A fresh download must not inherit an overlap check from an earlier attempt.
    t.overlap.clear();
    if (t.offset != 0 && !read_overlap(f, t)) {
        std::fclose(f);
        console_printf(app, kind_transfer, "[%d] Unable to open file %s !\n", t.number,
                       t.local_path.c_str());
        fail_transfer(app, slot, error_file);
        return;
    }
    t.file = f;
    // last_data_time starts the data_limit countdown in step_downloading.
    t.start_time = t.last_data_time = app.clock->now();
    enter_state(t, TransferState::downloading, app.clock->now());
    // Message 218 goes out only while online, and server_notified records that it was sent.
    if (online(app.nap)) {
        send_message(app, 218, "%s", "");
        t.server_notified = true;
    }
    if (t.offset != 0)
        console_printf(app, kind_transfer, "[%d] Resuming file %s at %s (%s bytes) ...\n", t.number,
                       t.local_path.c_str(), format_thousands(t.offset).c_str(),
                       format_thousands(t.expected_size).c_str());
    else
        console_printf(app, kind_transfer, "[%d] Downloading file %s (%s bytes) ...\n", t.number,
                       t.local_path.c_str(), format_thousands(t.expected_size).c_str());
}

void bad_response(App& app, int slot, std::string text) {
    TransferRecord& t = *app.transfers.slots[slot];
    // The text is printed with %s, so it is cut at its first NUL.
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    console_printf(app, kind_transfer, "[%d] Bad response from remote: \"%s\"\n", t.number,
                   text.c_str());
    fail_transfer(app, slot, error_not_found);
}

void send_request(App& app, TransferRecord& t) {
    console_printf(app, kind_transfer, "[%d] Requesting file ...\n", t.number);
    // The verb and the rest go out as two sends; together they form `GET <nick> "<name>"
    // <offset>`, with our own user name as the nick.
    send_short(t.socket, "GET");
    char offset[32];
    std::snprintf(offset, sizeof offset, " %lld", request_offset(t));
    send_short(t.socket, field_text(app.settings.user_name) + " \"" + t.filename + "\"" + offset);
    // The size is reset, and request_step makes sure the request goes out only once per
    // connection.
    t.expected_size = 0;
    t.request_step = 1;
    t.refresh = true;
}

void step_requesting(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // Everything read is appended to from_peer, and the whole buffer is parsed again with t.size
    // as the known size, so the size digits can be told apart from data that begins with a digit.
    const int status = read_available(t.socket, t.from_peer, transfer_buffer_size);
    PeerReply reply = parse_peer_reply(t.from_peer, t.size);
    if (reply.status == PeerReply::no_ack) {
        console_printf(app, kind_transfer, "[%d] Unknown response from remote \"%c\" !\n", t.number,
                       reply.text[0]);
        fail_transfer(app, slot, error_no_ack);
        return;
    }
    // The request goes out on the same call that first sees the "1", before the size is judged.
    if (reply.acked && t.request_step == 0) send_request(app, t);
    if (reply.status == PeerReply::bad_size) {
        bad_response(app, slot, reply.text);
        return;
    }
    if (reply.status == PeerReply::ready) {
        t.expected_size = reply.size;
        // Whatever follows the header is already file data; step_downloading writes it first.
        t.from_peer.erase(0, reply.header); // the data's first bytes, written next
        start_data(app, slot);
        return;
    }
    // Partial size digits are kept so the row can show them.
    if (reply.acked) t.expected_size = reply.size;
    // The socket's status is judged only after parsing, so a peer that sends everything and closes
    // still gets its reply read; a positive status is an errno.
    if (status != read_open) {
        if (status > 0) report_receive_error(app, t, status);
        fail_transfer(app, slot, error_conn_closed);
        return;
    }
    if (app.clock->now() - t.requesting_time > request_limit) {
        console_printf(app, kind_transfer, "[%d] Request timeout !\n", t.number);
        fail_transfer(app, slot, error_req_timeout);
    }
}

void complete(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    sound(app, 1);
    close_finished_transfer(app, slot);
    // Without the hook no walk is started, and the row simply stays done.
    if (app.hooks.mpeg_walk) t.verify = app.hooks.mpeg_walk(t.local_path);
}

// Frames a finished file's walk takes per pump run: a few hundred KiB of reading.
constexpr int verify_frames_per_run = 1000;
// How far the frames' play length may be from the one the search or browse gave.
constexpr long long length_tolerance_ms = 2000;

// Walks a finished file's frames a bounded piece at a time; a broken chain or a play length
// far from the announced one makes the row Damaged.
void step_verify(App& app, TransferRecord& t) {
    // The walk moves on in later runs until step reports that it is finished.
    if (!t.verify->step(verify_frames_per_run)) return;
    const MpegWalk& walk = *t.verify;
    // With no announced length, only the frame chain is judged. Example: 200 s announced and a
    // 203500 ms walk give an off_by of 3500, so the file is Damaged; 201900 ms stays within the
    // 2000 ms tolerance.
    long long off_by = t.seconds > 0 ? walk.length_ms - t.seconds * 1000LL : 0;
    if (walk.break_at >= 0) {
        console_printf(app, kind_transfer, "[%d] File %s damaged: its frames break at byte %s !\n",
                       t.number, t.local_path.c_str(), format_thousands(walk.break_at).c_str());
        enter_state(t, TransferState::done, error_damaged, app.clock->now());
    } else if (off_by > length_tolerance_ms || off_by < -length_tolerance_ms) {
        console_printf(app, kind_transfer,
                       "[%d] File %s damaged: it plays %lld s, not the %d s announced !\n",
                       t.number, t.local_path.c_str(), walk.length_ms / 1000, t.seconds);
        enter_state(t, TransferState::done, error_damaged, app.clock->now());
    }
    // The walk is dropped in every case, so it runs only once per finished file.
    t.verify.reset();
    t.refresh = true;
}

// Compares the peer's first bytes with the overlap read from the disk and drops the matched
// ones from `data`; false once the row ended on a mismatch, with nothing written.
bool check_overlap(App& app, int slot, const char*& data, std::size_t& n) {
    TransferRecord& t = *app.transfers.slots[slot];
    // The overlap may span several reads and is compared piece by piece: with 10 bytes left and a
    // 4-byte read, 4 are compared and 6 remain.
    std::size_t k = std::min(n, t.overlap.size());
    if (std::memcmp(data, t.overlap.data(), k) != 0) {
        sound(app, 2);
        console_printf(app, kind_transfer,
                       "[%d] Resume mismatch: user %s sent other bytes than file %s holds !\n",
                       t.number, t.user.c_str(), t.local_path.c_str());
        // The user is added to refused_users before the row fails.
        t.refused_users.push_back(t.user);
        fail_transfer(app, slot, error_resume_mismatch);
        return false;
    }
    t.overlap.erase(0, k);
    data += k;
    n -= k;
    return true;
}

// Writes bytes from the peer to the file; false once the row ended (done or failed).
bool take_data(App& app, int slot, const char* data, std::size_t n) {
    TransferRecord& t = *app.transfers.slots[slot];
    t.refresh = true;
    t.last_data_time = app.clock->now();
    // When every byte was overlap, nothing is written, and the result says whether the row is
    // still running.
    if (!t.overlap.empty() && (!check_overlap(app, slot, data, n) || n == 0)) return !is_done(t);
    // Bytes past the announced size never reach the file.
    long long room = t.expected_size - t.received;
    // Example: expected 1000, received 990, 20 bytes arrive, so 10 are written and the row then
    // fails with error_too_much.
    std::size_t take = std::min(n, std::size_t(room > 0 ? room : 0));
    std::size_t written = take ? std::fwrite(data, 1, take, t.file) : 0;
    t.received += (long long)written;
    // The file is unbuffered, so a short fwrite shows the failing write, and its errno is
    // reported.
    if (written < take) {
        int error_number = errno;
        sound(app, 2);
        console_printf(app, kind_transfer, "[%d] Unable to write file %s disk full ! (%d)\n",
                       t.number, t.local_path.c_str(), error_number);
        fail_transfer(app, slot, error_write);
        return false;
    }
    if (take < n) {
        sound(app, 2);
        console_printf(app, kind_transfer, "[%d] File %s too many bytes received !\n", t.number,
                       t.local_path.c_str());
        fail_transfer(app, slot, error_too_much);
        return false;
    }
    // Reaching the size exactly completes the row without waiting for the peer to close.
    if (t.received == t.expected_size) {
        complete(app, slot);
        return false;
    }
    return true;
}

void step_downloading(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // These are the bytes that followed the size header; swapping them out leaves from_peer empty
    // before the first recv.
    if (!t.from_peer.empty()) {
        std::string first;
        first.swap(t.from_peer);
        if (!take_data(app, slot, first.data(), first.size())) return;
    }
    std::vector<char>& buffer = app.transfers.buffer;
    buffer.resize(transfer_buffer_size);
    // At most download_buffers_per_run receives per run; an EINTR uses up a round as well.
    for (int round = 0; round < download_buffers_per_run; ++round) {
        ssize_t n = ::recv(t.socket, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // No data right now: only the silence since last_data_time can end the row here.
        if (n < 0 && would_block(errno)) {
            if (app.clock->now() - t.last_data_time > data_limit) {
                sound(app, 2);
                console_printf(app, kind_transfer, "[%d] Transfer timeout !\n", t.number);
                fail_transfer(app, slot, error_trans_timeout);
                if (app.settings.auto_resume) retry_transfer(app, slot);
            }
            return;
        }
        // The peer closed or failed. A zero-byte file reaches completion only here, because
        // take_data is never called for it.
        if (n <= 0) {
            if (n < 0) report_receive_error(app, t, errno);
            if (t.received != t.expected_size) {
                sound(app, 2);
                fail_transfer(app, slot, error_incomplete);
                console_printf(app, kind_transfer, "[%d] File %s incomplete !\n", t.number,
                               t.local_path.c_str());
                if (app.settings.auto_resume) retry_transfer(app, slot);
            } else {
                complete(app, slot);
            }
            return;
        }
        if (!take_data(app, slot, buffer.data(), std::size_t(n))) return;
        // A short read means the socket is drained, so the run ends; a full buffer goes on to the
        // next round.
        if (std::size_t(n) < buffer.size()) return; // the socket is empty
    }
}

void step_transfer(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    std::time_t now = app.clock->now();
    // Rows put back to pending are handled in this same call. Example: a row queued at time T
    // becomes pending at T+21, and step_pending sees 21 > request_interval and asks again at once.
    if ((t.state == TransferState::queued && now - t.request_time > queued_wait) ||
        (is_done(t) && t.error == error_offline && now - t.request_time > offline_wait))
        enter_state(t, TransferState::pending, now);
    switch (t.state) {
    case TransferState::pending:
        step_pending(app, t);
        break;
    case TransferState::connect:
        step_connect(app, slot);
        break;
    case TransferState::connecting:
        step_connecting(app, slot);
        break;
    case TransferState::requesting:
        step_requesting(app, slot);
        break;
    case TransferState::downloading:
        step_downloading(app, slot);
        break;
    case TransferState::waiting_push:
        step_waiting_push(app, slot);
        break;
    case TransferState::done:
        // A done row has work left only while its frame walk is unfinished.
        if (t.verify) step_verify(app, t);
        break;
    default:
        break;
    }
}

} // namespace

// In connect state the connection is started; otherwise it moves on one step.
void peer_connect_step(App& app, int slot) {
    if (app.transfers.slots[slot]->state == TransferState::connect)
        step_connect(app, slot);
    else
        step_connecting(app, slot);
}

void begin_download_data(App& app, int slot) {
    start_data(app, slot);
}

long long download_request_offset(const TransferRecord& t) {
    return request_offset(t);
}

// The data port, the upload allowance and the source lookups are advanced before the rows. Each
// row is then stepped as a download or an upload, and it is redrawn only when redraw is asked for
// and the row flagged refresh.
void run_transfers(App& app, bool redraw) {
    data_port_step(app);
    refill_upload_allowance(app);
    step_source_lookups(app);
    auto& slots = app.transfers.slots;
    for (int i = 0; i < int(slots.size()); ++i) {
        if (!slots[i]) continue;
        if (is_download(*slots[i]))
            step_transfer(app, i);
        else
            step_upload(app, i);
        if (redraw && slots[i]->refresh) update_transfer_row(app, i);
    }
    show_transfer_count(app);
    show_upload_count(app);
}

} // namespace quavern
