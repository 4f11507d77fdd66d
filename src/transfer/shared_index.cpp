/*
 * Keeps the shared-file index and tells the server what changed. start_share_index opens a
 * ShareScan, seeded from the cache file on the first run or from the index in use. share_step
 * feeds it bounded batches until it is done, then saves the cache if it changed and swaps the new
 * files in. The new index is compared with announced (size and checksum per name as told to the
 * server), and the differences are queued. announce_step sends them while the outgoing queue stays
 * under its window, checking each entry against the index at send time.
 */
#include "transfer/shared_index.h"

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "transfer/shared_index_cache.h"
#include "transfer/shared_scan.h"

namespace quavern {

namespace {

// Files are compared by size and checksum; the checksum is copied up to the shorter of the two
// lengths.
ShareAnnounced key_of(const SharedFile& f) {
    ShareAnnounced k;
    k.size = f.size;
    std::memcpy(k.md5.data(), f.md5.data(), std::min(f.md5.size(), k.md5.size()));
    return k;
}

bool same(const ShareAnnounced& a, const ShareAnnounced& b) {
    return a.size == b.size && a.md5 == b.md5;
}

void show_progress(App& app) {
    app.view->set_text("lb_info",
                       "Indexing shared files: " + std::to_string(app.share.scan->files.size()));
}

// What the server has and the index lacks goes (102); what the index has anew comes (100).
// Entries already waiting are checked again when sent, so they need not stay.
void queue_difference(App& app) {
    // pending is rebuilt from scratch. For example, if announced holds "a" with size 10 and the
    // index has "a" with size 12, then "a" is queued as 102 and again as 100, and announce_step
    // sends 102 then 100.
    ShareState& sh = app.share;
    sh.pending.clear();
    for (const auto& [name, key] : sh.announced) {
        const SharedFile* f = find_shared(sh, name);
        if (!f || !same(key_of(*f), key)) sh.pending.push_back({102, name});
    }
    for (const SharedFile& f : sh.files) {
        auto it = sh.announced.find(f.name);
        if (it == sh.announced.end() || !same(it->second, key_of(f)))
            sh.pending.push_back({100, f.name});
    }
}

void announce_step(App& app);

void use_index(App& app, std::vector<SharedFile> files,
               std::unordered_map<std::string, std::size_t> by_name) {
    app.share.files = std::move(files);
    app.share.by_name = std::move(by_name);
    // While offline nothing is queued: announce_shares queues every file after the login.
    if (online(app.nap)) queue_difference(app);
    show_information_line(app);
    announce_step(app);
}

void finish(App& app) {
    ShareScan& scan = *app.share.scan;
    // The cache file is written only when the scan reports a change.
    if (scan.changed()) save_share_cache(user_file(app, share_cache_name), scan.files);
    auto files = std::move(scan.files);
    auto by_name = std::move(scan.by_name);
    // The scan is dropped before the new index goes into use, so share_step walks no further.
    app.share.scan.reset();
    use_index(app, std::move(files), std::move(by_name));
}

// Sends what is waiting while the server takes it; a file changed meanwhile goes as 102
// then 100, one that went as 102, and what the server already has is not sent again.
void announce_step(App& app) {
    ShareState& sh = app.share;
    Nap& nap = app.nap;
    if (!online(nap) || sh.pending.empty()) return;
    int sent = 0;
    // sent counts messages, so one entry can use two of the per-step allowance.
    while (!sh.pending.empty() && sent < share_announces_per_step &&
           nap.outgoing.size() < share_announce_window && !nap.outgoing_overflow) {
        ShareState::Pending p = std::move(sh.pending.front());
        sh.pending.pop_front();
        const SharedFile* f = find_shared(sh, p.name);
        auto known = sh.announced.find(p.name);
        bool current = f && known != sh.announced.end() && same(known->second, key_of(*f));
        // A name the server knows with another size or checksum, or one that left the index, is
        // withdrawn first, whatever the entry's type.
        if (known != sh.announced.end() && !current) {
            send_message(app, 102, "%s", p.name.c_str());
            sh.announced.erase(known);
            ++sent;
        }
        // A 102 entry ends here, and a 100 entry whose file is gone or already announced unchanged
        // sends nothing.
        if (p.type != 100 || !f || current) continue;
        send_message(app, 100, "\"%s\" %s %lld %d %d %d", f->name.c_str(), f->md5.c_str(), f->size,
                     f->bitrate, f->frequency, f->seconds);
        sh.announced[f->name] = key_of(*f);
        ++sent;
    }
    // While the outgoing queue is at the window, nothing is woken here.
    if (sh.pending.empty()) {
        if (sent) show_information_line(app);
    } else if (nap.outgoing.size() < share_announce_window) {
        app.view->wake_pump(); // the per-step limit stopped it, not the server
    }
}

} // namespace

void start_share_index(App& app) {
    ShareState& sh = app.share;
    // Stopping first makes an indexing under way start over.
    stop_share_index(app);
    if (!app.settings.share_enabled) {
        // With sharing off the index is empty, so once online every announced file is queued as
        // 102.
        use_index(app, {}, {});
        return;
    }
    // The first indexing of a run starts from the cache file; later ones from the index.
    std::vector<SharedFile> known =
        sh.files.empty() ? load_share_cache(user_file(app, share_cache_name)) : sh.files;
    sh.scan = open_share_scan(field_text(app.settings.outgoing_path), std::move(known),
                              app.hooks.mpeg_facts);
    show_progress(app);
    share_step(app);
}

void stop_share_index(App& app) {
    if (!app.share.scan) return;
    app.share.scan.reset();
    show_information_line(app);
}

void share_step(App& app) {
    ShareState& sh = app.share;
    if (sh.scan) {
        long long start = app.clock->now_ns();
        std::size_t before = sh.scan->files.size();
        // Entries go in batches of 16 and the time budget is checked after each batch, so a step
        // may run one batch past 20 ms; 256 entries make at most 16 batches.
        for (int n = 0; n < share_entries_per_step && !sh.scan->done(); n += 16) {
            share_scan_step(*sh.scan, 16);
            if (app.clock->now_ns() - start > share_step_budget_ns) break;
        }
        if (sh.scan->done()) {
            finish(app);
        } else {
            if (sh.scan->files.size() != before) show_progress(app);
            // The indexing is not done, so the pump is woken to take the next piece.
            app.view->wake_pump();
        }
    }
    // Announcing runs on every step, with or without an indexing.
    announce_step(app);
}

void announce_shares(App& app) {
    ShareState& sh = app.share;
    // announced is emptied so that every file counts as new and goes out as 100.
    sh.announced.clear();
    sh.pending.clear();
    for (const SharedFile& f : sh.files)
        sh.pending.push_back({100, f.name});
    announce_step(app);
}

void unshare_file(App& app, const std::string& name) {
    ShareState& sh = app.share;
    auto it = sh.by_name.find(name);
    if (it == sh.by_name.end()) return;
    // The last file moves into the gap and its by_name entry follows: files a, b, c without a
    // become c, b.
    std::size_t at = it->second, last = sh.files.size() - 1;
    sh.by_name.erase(it);
    if (at != last) {
        sh.files[at] = std::move(sh.files[last]);
        sh.by_name[sh.files[at].name] = at;
    }
    sh.files.pop_back();
    // announce_step sends this 102 only if the server was told of the name.
    sh.pending.push_back({102, name});
    announce_step(app);
}

int shared_count(const App& app) {
    // Counts what was announced, not what is indexed.
    return online(app.nap) ? int(app.share.announced.size()) : 0;
}

} // namespace quavern
