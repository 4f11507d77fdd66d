// The download state machine the pump runs for every row of the transfer list.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "net/sockets.h"
#include "net/socks.h"
#include "net/transfer_names.h"
#include "net/transfers.h"
#include "net/wire.h"

namespace quavern {

namespace {

// Time limits in seconds: 30 for the connect, 60 for the whole wait for the ack and the size
// digits counted from requesting_time, and 180 of silence during data counted from the last bytes
// received.
constexpr std::time_t connect_limit = 30, request_limit = 60, data_limit = 180;
// A queued row goes back to pending after 20 seconds, a row done with error_offline after 60, and
// a pending row asks the server again only once more than 15 seconds have passed.
constexpr std::time_t queued_wait = 20, offline_wait = 60, request_interval = 15;
// Sizes beyond this many digits are not file sizes.
constexpr long long largest_announced = 99'999'999'999'999LL; // 14 digits

void sound(App& app, int number) {
    if (app.settings.sounds_enabled) play_sound(app, number);
}

// Stores the error on the record, then hands the slot to close_transfer; every failure after the
// connect step ends here, while step_connect marks its own failures done without closing.
void fail(App& app, int slot, int error) {
    app.transfers.slots[slot]->error = error;
    close_transfer(app, slot);
}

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
    a.s_addr = static_cast<in_addr_t>(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// EINTR counts with the would-block codes, so an interrupted recv is treated as no data yet and
// tried again on a later run.
bool would_block(int error_number) {
    return error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == EINTR;
}

void send_bytes(int socket, const std::string& bytes) {
    ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Asks the server at most once per request_interval and only while online; the state stays pending
// here, and the console says Reinitiating when a nonzero offset shows a resume.
void step_pending(App& app, TransferRecord& t) {
    std::time_t now = app.clock->now();
    if (now - t.request_time <= request_interval || !online(app.nap)) return;
    t.request_time = now;
    t.refresh = true;
    console_printf(app, kind_transfer, "[%d] %snitiating download of \"%s\" from user %s ...\n",
                   t.number, t.offset ? "Rei" : "I", remote_file_part(t.filename).c_str(),
                   t.user.c_str());
    send_message(app, 203, "%s \"%s\"", t.user.c_str(), t.filename.c_str());
}

void step_connect(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // A nonzero proxy_step means a SOCKS server sits in the path, so the socket goes to the proxy
    // host and port instead of the peer.
    t.proxy_step = socks_first_stage(int(app.settings.proxy_mode));
    std::string peer = dotted_address(t.peer_address);
    int port = ntohs(t.peer_port);
    console_printf(app, kind_transfer, "[%d] Connecting to user %s at %s (%d)\n", t.number,
                   t.user.c_str(), peer.c_str(), port);
    std::string host = peer;
    int host_port = port;
    if (t.proxy_step != 0) {
        host.assign(app.settings.proxy_host,
                    strnlen(app.settings.proxy_host, sizeof app.settings.proxy_host));
        host_port = int(app.settings.proxy_port);
        console_printf(app, kind_transfer, "[%d] SOCKS: Connecting to SOCKS server %s (%d)\n",
                       t.number, host.c_str(), host_port);
    }
    int error_number = 0;
    // With no peer address and no proxy, no socket is opened and the row is reported as a resolve
    // failure; with a proxy the connect to the proxy goes ahead.
    int fd = t.peer_address == 0 && t.proxy_step == 0
                 ? int(open_resolve_failed)
                 : open_nonblocking_socket(host, host_port, &error_number);
    if (fd < 0) {
        switch (fd) {
        case open_resolve_failed:
            console_printf(app, kind_transfer, "[%d] Unable to resolve name \"%s\" !\n", t.number,
                           host.c_str());
            break;
        case open_no_socket:
            console_printf(app, kind_transfer, "[%d] Unable to get a socket !\n", t.number);
            break;
        case open_nonblocking_failed:
            console_printf(app, kind_transfer, "[%d] Unable to set non-blocking socket !\n",
                           t.number);
            break;
        default:
            if (error_number)
                console_printf(app, kind_transfer, "[%d] Unable to connect (errno=%d) !\n",
                               t.number, error_number);
            else
                console_printf(app, kind_transfer, "[%d] Unable to connect !\n", t.number);
        }
        // Failure here moves the row straight to done with error_conn instead of going through
        // fail.
        t.error = error_conn;
        t.state = transfer_done;
        t.refresh = true;
        return;
    }
    t.socket = fd;
    t.state = transfer_connecting;
    t.connect_time = app.clock->now();
    t.refresh = true;
}

void step_connecting(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // With a proxy, socks_step drives the handshake on each run; a negative result prints its
    // message and fails the row, and any other result leaves the row for the next run.
    if (t.proxy_step != 0) {
        std::string message;
        int r = socks_step(app, t.proxy_step, t.connect_time, t.socket,
                           dotted_address(t.peer_address), ntohs(t.peer_port), message);
        if (r < 0) {
            console_printf(app, kind_transfer, "[%d] SOCKS: %s\n", t.number, message.c_str());
            fail(app, slot, error_proxy);
        }
        return;
    }
    // A non-blocking connect shows as finished once the socket becomes writable; until then only
    // the 30-second limit is checked.
    if (!socket_writable(t.socket)) {
        if (app.clock->now() - t.connect_time > connect_limit) {
            console_printf(app, kind_transfer, "[%d] Connection timeout !\n", t.number);
            fail(app, slot, error_conn_timeout);
        }
        return;
    }
    // request_step 0 means the ack is awaited; requesting_time starts the 60-second limit that
    // also covers the size digits.
    t.state = transfer_requesting;
    t.request_step = 0;
    t.requesting_time = app.clock->now();
    t.refresh = true;
    console_printf(app, kind_transfer, "[%d] Waiting for ack ...\n", t.number);
}

// The size is complete: open the local file and start taking data.
void start_data(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    // A resume opens read-write without truncating so the bytes already there stay, while a fresh
    // start truncates; the trailing e is the glibc close-on-exec flag.
    std::FILE* f = std::fopen(t.local_path.c_str(), t.offset != 0 ? "r+be" : "wbe");
    if (!f) {
        console_printf(app, kind_transfer, "[%d] Unable to open file %s !\n", t.number,
                       t.local_path.c_str());
        fail(app, slot, error_file);
        return;
    }
    // Unbuffered: a full disk shows on the write that hit it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    // On a resume, writing starts at t.received; a failed seek closes the file and fails the row
    // like a failed open.
    if (t.offset != 0 && std::fseek(f, long(t.received), SEEK_SET) != 0) {
        std::fclose(f);
        console_printf(app, kind_transfer, "[%d] Unable to open file %s !\n", t.number,
                       t.local_path.c_str());
        fail(app, slot, error_file);
        return;
    }
    t.file = f;
    t.start_time = t.last_data_time = app.clock->now();
    t.state = transfer_downloading;
    t.refresh = true;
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
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    console_printf(app, kind_transfer, "[%d] Bad response from remote: \"%s\"\n", t.number,
                   text.c_str());
    fail(app, slot, error_not_found);
}

void step_requesting(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    char byte = 0;
    // Only a peek at first: a byte that is not a size digit must stay in the socket, because after
    // the size it is the first byte of the file.
    ssize_t n = ::recv(t.socket, &byte, 1, MSG_PEEK);
    if (n < 0 && would_block(errno)) {
        if (app.clock->now() - t.requesting_time > request_limit) {
            console_printf(app, kind_transfer, "[%d] Request timeout !\n", t.number);
            fail(app, slot, error_req_timeout);
        }
        return;
    }
    // n == 0 is the peer closing the connection; only a real error gets its own console line
    // before the row fails.
    if (n <= 0) {
        if (n < 0) report_receive_error(app, t, errno);
        fail(app, slot, error_conn_closed);
        return;
    }
    bool digit = byte >= '0' && byte <= '9';
    if (t.request_step == 0) {
        ::recv(t.socket, &byte, 1, 0);
        if (byte != '1') {
            console_printf(app, kind_transfer, "[%d] Unknown response from remote \"%c\" !\n",
                           t.number, byte);
            fail(app, slot, error_no_ack);
            return;
        }
        console_printf(app, kind_transfer, "[%d] Requesting file ...\n", t.number);
        // The request goes out in two sends, GET and then the own name, the quoted remote name and
        // the offset; for user me, file a.mp3 and offset 0 the second is me "a.mp3" 0.
        send_bytes(t.socket, "GET");
        char offset[32];
        std::snprintf(offset, sizeof offset, " %lld", t.offset);
        std::string own(app.settings.user_name,
                        strnlen(app.settings.user_name, sizeof app.settings.user_name));
        send_bytes(t.socket, own + " \"" + t.filename + "\"" + offset);
        t.expected_size = 0;
        t.request_step = 1;
        t.refresh = true;
        return;
    }
    if (digit) {
        // Allows at most 14 digits: once the value exceeds 9,999,999,999,999 another digit would
        // pass largest_announced, so a 15th digit is reported together with the digits so far
        // instead of being read.
        if (t.expected_size > largest_announced / 10) {
            bad_response(app, slot, std::to_string(t.expected_size) + byte);
            return;
        }
        ::recv(t.socket, &byte, 1, 0);
        t.expected_size = t.expected_size * 10 + (byte - '0');
        t.request_step = 2;
        return;
    }
    // A non-digit before any digit is not a size: whatever is waiting is read and shown as the bad
    // response.
    if (t.request_step == 1) {
        std::vector<char>& buffer = app.transfers.buffer;
        buffer.resize(transfer_buffer_size);
        ssize_t got = ::recv(t.socket, buffer.data(), buffer.size(), 0);
        bad_response(app, slot, std::string(buffer.data(), got > 0 ? std::size_t(got) : 0));
        return;
    }
    // Step 2 and a non-digit: the size is complete and the peeked byte stays in the socket for
    // step_downloading as data.
    start_data(app, slot);
}

void complete(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    sound(app, 1);
    // The rate counts only the bytes of this run: for 3,600,000 expected bytes, offset 0 and 3,725
    // seconds it prints 1:02:05 and 966 cps; zero elapsed seconds prints 0.
    long long elapsed = (long long)(app.clock->now() - t.start_time);
    long long rate = elapsed > 0 ? (t.expected_size - t.offset) / elapsed : 0;
    console_printf(app, kind_transfer,
                   "[%d] File %s successfully received (%lld:%02lld:%02lld %s cps)\n", t.number,
                   t.local_path.c_str(), elapsed / 3600, elapsed / 60 % 60, elapsed % 60,
                   format_thousands(rate).c_str());
    close_transfer(app, slot);
}

// The slot of the record with this serial, or -1 once it is gone.
int find_serial(App& app, int hint, std::uint64_t serial) {
    auto& slots = app.transfers.slots;
    if (hint >= 0 && hint < int(slots.size()) && slots[hint] && slots[hint]->serial == serial)
        return hint;
    for (int i = 0; i < int(slots.size()); ++i)
        if (slots[i] && slots[i]->serial == serial) return i;
    return -1;
}

// Returns the record's slot after the step (the table may change while events run).
int step_downloading(App& app, int slot) {
    std::vector<char>& buffer = app.transfers.buffer;
    buffer.resize(transfer_buffer_size);
    // Reads until the socket runs dry, the file is finished or the row fails; each pass takes the
    // record from the table again because events run between passes can change it.
    for (;;) {
        TransferRecord& t = *app.transfers.slots[slot];
        ssize_t n = ::recv(t.socket, buffer.data(), buffer.size(), 0);
        // No data yet: past 180 silent seconds the row fails and, with auto_resume, goes to
        // retry_transfer; otherwise the socket is armed so the pump wakes for the next bytes.
        if (n < 0 && would_block(errno)) {
            if (app.clock->now() - t.last_data_time > data_limit) {
                sound(app, 2);
                console_printf(app, kind_transfer, "[%d] Transfer timeout !\n", t.number);
                fail(app, slot, error_trans_timeout);
                if (app.settings.auto_resume) retry_transfer(app, slot);
            } else {
                app.view->arm_input(t.socket);
            }
            return slot;
        }
        if (n <= 0) {
            if (n < 0) report_receive_error(app, t, errno);
            // The peer closing counts as success only when every announced byte arrived; a short
            // file fails as error_incomplete and, with auto_resume, goes to retry_transfer.
            if (t.received != t.expected_size) {
                sound(app, 2);
                fail(app, slot, error_incomplete);
                console_printf(app, kind_transfer, "[%d] File %s incomplete !\n", t.number,
                               t.local_path.c_str());
                if (app.settings.auto_resume) retry_transfer(app, slot);
            } else {
                complete(app, slot);
            }
            return slot;
        }
        t.refresh = true;
        t.last_data_time = app.clock->now();
        // Bytes past the announced size never reach the file.
        long long room = t.expected_size - t.received;
        // take is the smaller of n and the room left, never below 0: with 1,000 expected, 900
        // received and 4,096 read, take is 100.
        std::size_t take = std::size_t(n) < std::size_t(room > 0 ? room : 0)
                               ? std::size_t(n)
                               : std::size_t(room > 0 ? room : 0);
        std::size_t written = take ? std::fwrite(buffer.data(), 1, take, t.file) : 0;
        t.received += (long long)written;
        // A short write is reported as a full disk; errno is kept before the console call can
        // change it.
        if (written < take) {
            int error_number = errno;
            sound(app, 2);
            console_printf(app, kind_transfer, "[%d] Unable to write file %s disk full ! (%d)\n",
                           t.number, t.local_path.c_str(), error_number);
            fail(app, slot, error_write);
            return slot;
        }
        // Checked before completion, so in the example above the last 100 bytes are written and
        // the row still fails as error_too_much for the 3,996 extra.
        if (take < std::size_t(n)) {
            sound(app, 2);
            console_printf(app, kind_transfer, "[%d] File %s too many bytes received !\n", t.number,
                           t.local_path.c_str());
            fail(app, slot, error_too_much);
            return slot;
        }
        if (t.received == t.expected_size) {
            complete(app, slot);
            return slot;
        }
        // A read smaller than the buffer means the socket is drained for now, so it is armed and
        // the step ends.
        if (std::size_t(n) < buffer.size()) {
            app.view->arm_input(t.socket);
            return slot;
        }
        // A full buffer may mean more is waiting, so pending events run first and the loop goes on
        // only if the record, found again by its serial, is still downloading.
        std::uint64_t serial = t.serial;
        process_events_guarded(app);
        slot = find_serial(app, slot, serial);
        if (slot < 0 || app.transfers.slots[slot]->state != transfer_downloading) return slot;
    }
}

// request_time 0 lets step_pending send at once, since now minus 0 passes request_interval for any
// clock reading above 15.
void return_to_pending(TransferRecord& t) {
    t.state = transfer_pending;
    t.request_time = 0;
    t.error = 0;
    t.refresh = true;
}

// Returns the record's slot after the step, -1 when it left the table.
int step_transfer(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    std::time_t now = app.clock->now();
    // These resets run before the switch, so a row put back to pending is stepped as pending in
    // the same call.
    if (t.state == transfer_queued && now - t.request_time > queued_wait) return_to_pending(t);
    if (t.state == transfer_done && t.error == error_offline && now - t.request_time > offline_wait)
        return_to_pending(t);
    switch (t.state) {
    case transfer_pending:
        step_pending(app, t);
        break;
    case transfer_connect:
        step_connect(app, slot);
        break;
    case transfer_connecting:
        step_connecting(app, slot);
        break;
    case transfer_requesting:
        step_requesting(app, slot);
        break;
    case transfer_downloading:
        return step_downloading(app, slot);
    default:
        break;
    }
    return slot;
}

} // namespace

void run_transfers(App& app, bool redraw) {
    auto& slots = app.transfers.slots;
    for (int i = 0; i < int(slots.size()); ++i) {
        if (!slots[i] || slots[i]->direction != 0) continue;
        std::uint64_t serial = slots[i]->serial;
        int at = step_transfer(app, i);
        if (at < 0) {
            --i; // the next record moved into this slot
            continue;
        }
        i = at;
        // Wake the pump as soon as the peer says more: the size digits come one per run.
        if (slots[i]->state == transfer_requesting) app.view->arm_input(slots[i]->socket);
        // The row is drawn only when the slot still holds the record that was stepped and that
        // record marked a change.
        if (redraw && slots[i]->serial == serial && slots[i]->refresh)
            update_transfer_row(app, i, false);
    }
    show_transfer_count(app);
}

} // namespace quavern
