// Uploads: 607 answered with 608 or 619, a request on the data port checked against the
// shared index and what we accepted, and the rows that send the file.
#include "transfer/uploads.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "net/sockets.h"
#include "net/wire.h"
#include "transfer/pushes.h"
#include "transfer/shared_index.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

bool active_upload(const TransferRecord& t) {
    return is_upload(t) && !is_done(t);
}

// Uploads under way plus accepted ones not yet connected: a 608 holds its slot.
int slots_taken(const App& app, const std::string* nick) {
    int n = 0;
    for (const auto& t : app.transfers.slots)
        if (t && active_upload(*t) && (!nick || t->user == *nick)) ++n;
    for (const auto& g : app.data_port.grants)
        if (!nick || g.nick == *nick) ++n;
    return n;
}

// The grant for this user and file, still open; its index, or -1.
int find_grant(const App& app, const std::string& nick, const std::string& name) {
    const auto& grants = app.data_port.grants;
    const std::time_t now = app.clock->now();
    for (std::size_t i = 0; i < grants.size(); ++i)
        if (grants[i].nick == nick && grants[i].name == name &&
            now - grants[i].when <= grant_seconds)
            return int(i);
    return -1;
}

// The indexed file, opened: -1 when it is gone or no longer what was indexed.
int open_indexed(const SharedFile& f) {
    int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != f.size ||
        st.st_mtime != f.mtime) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// What one row may send in this run: a share of the rate limit, at most a few buffers so
// that one fast peer does not keep the pump from the others.
long long run_budget(App& app) {
    constexpr long long most_per_run = 4 * (long long)transfer_buffer_size;
    if (app.settings.upload_rate_kb == 0) return most_per_run;
    int active = 0;
    for (const auto& t : app.transfers.slots)
        if (t && is_upload(*t) && t->state == TransferState::uploading) ++active;
    long long share = app.data_port.rate_allowance / std::max(active, 1);
    return std::min(most_per_run, std::max(share, 0LL));
}

} // namespace

void upload_requested(App& app, const MessageTokens& t) {
    const std::string& nick = t[0];
    const std::string& name = t[1];
    if (nick.empty() || name.empty()) return;
    const Settings& s = app.settings;
    // Without a data port of ours the server has the peer ask for a push (501).
    const bool can = find_shared(app.share, name) != nullptr &&
                     slots_taken(app, &nick) < int(s.uploads_per_user) &&
                     slots_taken(app, nullptr) < int(s.upload_slots);
    if (!can) {
        send_message(app, 619, "%s \"%s\" %u", nick.c_str(), name.c_str(), s.uploads_per_user);
        return;
    }
    int i = find_grant(app, nick, name);
    if (i >= 0)
        app.data_port.grants[std::size_t(i)].when = app.clock->now();
    else
        app.data_port.grants.push_back({nick, name, app.clock->now()});
    send_message(app, 608, "%s \"%s\"", nick.c_str(), name.c_str());
}

int add_upload_row(App& app, const std::string& nick, const std::string& name, bool pushed,
                   const char*& refusal) {
    const SharedFile* f = find_shared(app.share, name);
    refusal = "FILE NOT SHARED";
    if (!f) return -1;
    // A push comes through the server after our 608 as a rule; without one it needs a slot.
    const int grant = find_grant(app, nick, name);
    const Settings& s = app.settings;
    refusal = "INVALID REQUEST";
    if (grant < 0 && (!pushed || slots_taken(app, &nick) >= int(s.uploads_per_user) ||
                      slots_taken(app, nullptr) >= int(s.upload_slots)))
        return -1;
    refusal = "FILE NOT SHARED";
    const int fd = open_indexed(*f);
    if (fd < 0) {
        drop_shared_file(app, name);
        return -1;
    }
    auto t = std::make_unique<TransferRecord>();
    t->direction = TransferDirection::upload;
    enter_state(*t, pushed ? TransferState::connect : TransferState::uploading, app.clock->now());
    t->user = nick;
    t->filename = f->name;
    t->local_path = f->path;
    t->size = t->expected_size = f->size;
    t->file = ::fdopen(fd, "rbe");
    if (!t->file) {
        ::close(fd);
        return -1;
    }
    t->number = app.transfers.counter + 1;
    const int number = t->number;
    refusal = "INVALID REQUEST"; // every row is busy
    const int slot = add_transfer(app, std::move(t));
    if (slot < 0) return -1;
    app.transfers.counter = number;
    if (grant >= 0) app.data_port.grants.erase(app.data_port.grants.begin() + grant);
    return slot;
}

void begin_upload(App& app, int slot, long long offset) {
    TransferRecord& t = *app.transfers.slots[slot];
    enter_state(t, TransferState::uploading, app.clock->now());
    t.offset = t.received = offset;
    t.start_time = t.last_data_time = app.clock->now();
    if (online(app.nap)) {
        send_message(app, 220, "%s", "");
        t.server_notified = true;
    }
    if (t.offset != 0)
        console_printf(app, kind_transfer,
                       "[%d] Resuming upload of %s to user %s at %s (%s bytes) ...\n", t.number,
                       t.local_path.c_str(), t.user.c_str(), format_thousands(t.offset).c_str(),
                       format_thousands(t.expected_size).c_str());
    else
        console_printf(app, kind_transfer, "[%d] Uploading file %s to user %s (%s bytes) ...\n",
                       t.number, t.local_path.c_str(), t.user.c_str(),
                       format_thousands(t.expected_size).c_str());
    app.view->arm_output(t.socket);
}

bool serve_upload_request(App& app, int socket, const UploadRequest& r) {
    const SharedFile* f = find_shared(app.share, r.name);
    if (f && r.offset > f->size) {
        send_short(socket, "INVALID REQUEST");
        return false;
    }
    const char* refusal = nullptr;
    const int slot = add_upload_row(app, r.nick, r.name, false, refusal);
    if (slot < 0) {
        send_short(socket, refusal);
        return false;
    }
    TransferRecord& t = *app.transfers.slots[slot];
    t.socket = socket;
    t.to_peer = std::to_string(t.size);
    begin_upload(app, slot, r.offset);
    return true;
}

void refill_upload_allowance(App& app) {
    DataPortState& d = app.data_port;
    const long long rate = (long long)app.settings.upload_rate_kb * 1024;
    const std::int64_t now = app.clock->now_ns();
    if (rate == 0 || d.rate_mark_ns == 0 || now < d.rate_mark_ns) {
        d.rate_mark_ns = now;
        d.rate_allowance = rate / 10;
        return;
    }
    // Half a second's worth at most: a pause does not buy a burst.
    d.rate_allowance =
        std::min(rate / 2, d.rate_allowance + rate * (now - d.rate_mark_ns) / 1'000'000'000);
    d.rate_mark_ns = now;
}

void step_upload(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    if (t.state != TransferState::uploading) {
        step_push_upload(app, slot);
        return;
    }
    const std::time_t now = app.clock->now();
    if (!t.to_peer.empty()) {
        if (int error = send_available(t.socket, t.to_peer)) {
            console_printf(app, kind_transfer, "[%d] %s\n", t.number,
                           receive_error_text(error).c_str());
            fail_transfer(app, slot, error_conn_closed);
            return;
        }
        if (!t.to_peer.empty()) return; // the socket is full: its notifier calls again
    }
    long long budget = run_budget(app);
    if (budget == 0) t.last_data_time = now; // waiting on the rate limit is no stall
    std::vector<char>& buffer = app.transfers.buffer;
    buffer.resize(transfer_buffer_size);
    bool full = false;
    while (budget > 0 && t.received < t.expected_size) {
        std::size_t want =
            std::size_t(std::min({budget, t.expected_size - t.received, (long long)buffer.size()}));
        ssize_t got = ::pread(fileno(t.file), buffer.data(), want, off_t(t.received));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            int error_number = got < 0 ? errno : 0;
            console_printf(app, kind_transfer, "[%d] Unable to read file %s (%s) !\n", t.number,
                           t.local_path.c_str(),
                           error_number ? std::strerror(error_number) : "it became shorter");
            fail_transfer(app, slot, error_read);
            return;
        }
        ssize_t sent = ::send(t.socket, buffer.data(), std::size_t(got), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            full = true;
            break;
        }
        if (sent < 0) {
            console_printf(app, kind_transfer, "[%d] %s\n", t.number,
                           receive_error_text(errno).c_str());
            fail_transfer(app, slot, error_conn_closed);
            return;
        }
        t.received += sent;
        budget -= sent;
        if (app.settings.upload_rate_kb) app.data_port.rate_allowance -= sent;
        t.last_data_time = now;
        t.refresh = true;
        if (sent < got) {
            full = true;
            break;
        }
    }
    if (t.received >= t.expected_size) {
        close_finished_transfer(app, slot);
        return;
    }
    // A peer that stopped reading: the socket stays full and only the timer's runs come.
    if (full && now - t.last_data_time > upload_stall_seconds) {
        console_printf(app, kind_transfer, "[%d] Transfer timeout !\n", t.number);
        fail_transfer(app, slot, error_trans_timeout);
        return;
    }
    // Held back by the rate limit: the timer's runs refill it, and a writable socket would
    // wake the pump for nothing until then.
    if (!full && app.settings.upload_rate_kb && app.data_port.rate_allowance <= 0)
        app.view->disarm_output(t.socket);
    else
        app.view->arm_output(t.socket);
}

void show_upload_count(App& app) {
    int count = 0;
    for (const auto& t : app.transfers.slots)
        if (t && active_upload(*t)) ++count;
    if (count == app.data_port.shown_count) return;
    app.data_port.shown_count = count;
    app.view->set_text("lb_transfer_out", "Outbound Transfers: " + std::to_string(count));
}

void drop_shared_file(App& app, const std::string& name) {
    std::erase_if(app.data_port.grants, [&](const UploadGrant& g) { return g.name == name; });
    unshare_file(app, name);
}

} // namespace quavern
