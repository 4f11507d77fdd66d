// The transfer list: download requests, row texts and removal.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/panes.h"
#include "core/text.h"
#include "net/transfer_names.h"
#include "transfer/source_lookup.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// One wanted file, copied from a search result or a browse entry; seconds is the entry's length.
struct Wanted {
    std::string user, filename;
    long long size = 0;
    int link_speed = 0;
    int seconds = 0;
    std::string checksum;
};

// Negative, out-of-range or empty entries give false. Browse entries carry no user or speed, so
// those come from the browsed user.
bool find_entry(App& app, DownloadSource source, int index, Wanted& w) {
    if (index < 0) return false;
    if (source == DownloadSource::search) {
        auto& results = app.search.results;
        if (index >= int(results.size()) || !results[index]) return false;
        const SearchResult& r = *results[index];
        w = {r.user, r.filename, r.size, r.link_speed, r.length, r.checksum};
        return true;
    }
    auto& browse = app.hotlist.browse;
    if (index >= int(browse.size()) || !browse[index]) return false;
    w = {app.hotlist.browsed_user,       browse[index]->filename, browse[index]->size,
         app.hotlist.browsed_link_speed, browse[index]->length,   browse[index]->checksum};
    return true;
}

// Returns false when the request is settled by an existing record.
bool check_duplicate(App& app, const Wanted& w) {
    // The first download with the same user and file name settles the request. A Done row short of
    // expected_size is retried; any other row only gets a message box.
    auto& slots = app.transfers.slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        TransferRecord* t = slots[i].get();
        if (!t || !is_download(*t) || t->user != w.user || t->filename != w.filename) continue;
        if (t->state == TransferState::done && t->received < t->expected_size) {
            if (app.settings.auto_switch) app.view->switch_pane(pane_transfer);
            retry_transfer(app, int(i));
        } else if (t->state == TransferState::done) {
            app.view->message_box("wn_base",
                                  "You already have successfully downloaded this file !");
        } else {
            app.view->message_box("wn_base", "You're already downloading this file...");
        }
        return false;
    }
    return true;
}

// An empty setting falls back to the in folder of the user directory. The result always ends with
// a slash, so a file name can be appended.
std::string incoming_directory(const App& app) {
    std::string dir = field_text(app.settings.incoming_path);
    if (dir.empty()) dir = user_dir(app) + "/in";
    if (dir.back() != '/') dir += '/';
    return dir;
}

// The existing-file questions; false when nothing is to be downloaded.
bool choose_local_file(App& app, const Wanted& w, std::string& path, long long& offset) {
    offset = 0;
    struct stat st {};
    // No file there, or stat failing: download to this path from 0.
    if (::stat(path.c_str(), &st) != 0) return true;
    bool sized = S_ISREG(st.st_mode);
    // Equal size counts as the same file without reading it.
    if (sized && st.st_size == w.size) {
        app.view->message_box("wn_base", "You already have this file...");
        return false;
    }
    // A larger regular file goes ahead with offset 0 and no question.
    if (sized && st.st_size > w.size) return true;
    // Only a smaller regular file can be resumed; a directory or other non-regular entry gets only
    // Rename and Overwrite.
    bool resumable = sized; // a smaller regular file
    for (;;) {
        AskRequest ask;
        ask.parent = "wn_base";
        ask.title = "Transfer";
        ask.message = "This file already exist ?";
        ask.text = to_display_charset(app, path);
        ask.button1 = "Rename";
        if (resumable) {
            ask.button2 = "Resume";
            ask.button3 = "Overwrite";
        } else {
            ask.button2 = "Overwrite";
        }
        AskAnswer answer = app.view->ask_dialog(ask);
        // Button 0 is always Rename, and button 1 is Resume only when offered; anything else
        // overwrites. Resuming a 3,000,000-byte file for a 5,000,000-byte one gives offset
        // 3,000,000.
        if (answer.button == 0) {
            std::string renamed = from_display_charset(app, answer.text);
            // An empty or unchanged name asks again. The new name is not checked here; the caller
            // tests it against other rows.
            if (renamed.empty() || renamed == path) continue;
            path = renamed;
            return true;
        }
        if (resumable && answer.button == 1) offset = st.st_size;
        return true;
    }
}

// Another row writes this file, or wrote part of it and may resume: a second download there
// would cut it and write over it, and deleting one row would take the other's file.
bool path_held(const App& app, const std::string& path) {
    // Any row, upload or download, that is not whole holds its local path.
    for (const auto& t : app.transfers.slots)
        if (t && t->local_path == path && !is_whole(*t)) return true;
    return false;
}

// "name.mp3" -> "name-2.mp3", "name-3.mp3", ...: the first that no row holds and no file has.
std::string unheld_path(const App& app, const std::string& path) {
    // The suffix goes before the last dot of the last path part, or at the end: /in/song.mp3 gives
    // /in/song-2.mp3, /in/a.b/song gives /in/a.b/song-2, and /in/.cfg gives /in/.cfg-2. With no
    // slash, slash + 1 wraps to 0, so a leading dot also counts as no extension.
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = path.size();
    for (int n = 2;; ++n) {
        std::string candidate = path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
        struct stat st {};
        // lstat makes a dangling link block a name too; the loop runs until a free name turns up.
        if (!path_held(app, candidate) && ::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

// Truncates to whole seconds: 3725.9 gives 1:02:05.
std::string time_left(double seconds) {
    long long s = (long long)seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

} // namespace

// Duplicates are settled first. The path is then moved off any row's file before the existing-file
// question, and checked again after a rename.
void request_download(App& app, DownloadSource source, int index) {
    if (!online(app.nap)) return;
    Wanted w;
    if (!find_entry(app, source, index, w)) return;
    if (!check_duplicate(app, w)) return;

    std::string path = incoming_directory(app) + local_file_name(w.filename);
    if (path_held(app, path)) path = unheld_path(app, path);
    long long offset = 0;
    if (!choose_local_file(app, w, path, offset)) return;
    if (path_held(app, path)) path = unheld_path(app, path); // renamed onto another row's file

    auto t = std::make_unique<TransferRecord>();
    enter_state(*t, TransferState::pending, app.clock->now());
    t->user = w.user;
    t->filename = w.filename;
    t->link_speed = w.link_speed;
    t->seconds = w.seconds;
    t->checksum = w.checksum;
    t->size = w.size;
    t->expected_size = w.size;
    t->local_path = path;
    // The number is taken as counter + 1, but the counter rises only once the record was added, so
    // a refused add uses no number.
    t->number = app.transfers.counter + 1;
    t->offset = t->received = offset;
    if (add_transfer(app, std::move(t)) < 0) {
        app.view->message_box("wn_base", "You've reached the maximum number of transfer (" +
                                             std::to_string(max_transfers) + ") !");
        return;
    }
    ++app.transfers.counter;
    if (app.settings.auto_switch) app.view->switch_pane(pane_transfer);
}

// Builds eight tab-separated columns. The rate counts only this session's bytes: received
// 3,000,000, offset 1,000,000 and 100 seconds give 20.00K/s. With expected 5,000,000, the
// 2,000,000 left take 0:01:40.
std::string transfer_row_text(const TransferRecord& t, std::time_t now) {
    std::string name = remote_file_part(t.filename);
    const char* speed = link_speed_name(t.link_speed);
    long long elapsed = t.start_time ? (long long)(now - t.start_time) : 0;
    double rate = elapsed > 0 ? double(t.received - t.offset) / double(elapsed) : 0.0;
    char rate_text[64];
    std::snprintf(rate_text, sizeof rate_text, "%.2fK/s", rate / 1000);
    auto join = [](std::initializer_list<std::string> parts) {
        std::string row;
        for (const auto& p : parts)
            row += p + "\t";
        // Drops the trailing tab; every call passes eight parts.
        row.pop_back();
        return row;
    };
    std::string both = format_thousands(t.received) + " / " + format_thousands(t.expected_size);
    if (t.state == TransferState::downloading || t.state == TransferState::uploading) {
        double progress =
            t.expected_size ? double(t.received) * 100.0 / double(t.expected_size) : 0.0;
        char progress_text[32];
        std::snprintf(progress_text, sizeof progress_text, "%.1f%%", progress);
        double left = rate > 0 ? double(t.expected_size - t.received) / rate : 0.0;
        return join({name, both, t.user, transfer_state_text(t.state), speed, progress_text,
                     rate_text, time_left(left)});
    }
    // While the row looks for other sources, that is its state: how many it found so far.
    const std::string status = t.lookup ? "Sources: " + std::to_string(t.lookup->offers.size())
                                        : std::string(is_done(t) ? transfer_error_text(t.error)
                                                                 : transfer_state_text(t.state));
    // Done without error and with no look shows Done. Otherwise the status text stands in its
    // place, with both sizes and the rate shown only as far as bytes arrived, in total or this
    // session.
    if (t.state == TransferState::done) {
        if (t.error == 0 && !t.lookup)
            return join({name, format_thousands(t.expected_size), t.user, "Done", speed, "",
                         rate_text, ""});
        const std::string& error = status;
        if (t.received > t.offset)
            return join({name, both, t.user, error, speed, "", rate_text, ""});
        if (t.received > 0) return join({name, both, t.user, error, speed, "", "", ""});
        return join({name, format_thousands(t.size), t.user, error, speed, "", "", ""});
    }
    // A waiting row resumed from disk shows its offset against the listed size.
    if (t.offset > 0)
        return join({name, format_thousands(t.offset) + " / " + format_thousands(t.size), t.user,
                     status, speed, "", "", ""});
    return join({name, format_thousands(t.size), t.user, status, speed, "", "", ""});
}

const char* transfer_list_name(TransferDirection direction) {
    return direction == TransferDirection::download ? "ls_transfer_in" : "ls_transfer_out";
}

// Linear search by id; id 0 never matches and gives -1.
int transfer_slot_of(const App& app, std::uint64_t id) {
    const auto& slots = app.transfers.slots;
    for (int i = 0; id != 0 && i < int(slots.size()); ++i)
        if (slots[i] && slots[i]->id == id) return i;
    return -1;
}

// For each direction, rows keeps the ids in the view's order, so a row number is the id's position
// there.
int transfer_row(const App& app, int slot) {
    const auto& slots = app.transfers.slots;
    if (slot < 0 || slot >= int(slots.size()) || !slots[slot]) return -1;
    const auto& rows = app.transfers.rows[list_index(slots[slot]->direction)];
    auto at = std::find(rows.begin(), rows.end(), slots[slot]->id);
    return at == rows.end() ? -1 : int(at - rows.begin());
}

int transfer_slot(const App& app, TransferDirection direction, int row) {
    const auto& rows = app.transfers.rows[list_index(direction)];
    return row >= 0 && row < int(rows.size()) ? transfer_slot_of(app, rows[std::size_t(row)]) : -1;
}

namespace {

// Takes the record's row out of its list.
void drop_row(App& app, const TransferRecord& t) {
    // The view's row is removed before the id leaves rows, while the position still matches.
    auto& rows = app.transfers.rows[list_index(t.direction)];
    auto at = std::find(rows.begin(), rows.end(), t.id);
    if (at == rows.end()) return;
    app.view->list_remove(transfer_list_name(t.direction), int(at - rows.begin()));
    rows.erase(at);
}

std::string row_text(App& app, const TransferRecord& t) {
    return to_display_charset(app, transfer_row_text(t, app.clock->now()));
}

} // namespace

// Gives the record a fresh id. When the slots are full, the last Done record from the end gives up
// its slot and its file is closed; -1 when none is Done.
int add_transfer(App& app, std::unique_ptr<TransferRecord> t) {
    auto& slots = app.transfers.slots;
    t->id = app.transfers.next_id++;
    int slot = -1;
    if (int(slots.size()) < max_transfers) {
        slots.push_back(std::move(t));
        slot = int(slots.size()) - 1;
    } else {
        // Full: the last Done record gives its slot, and its row when in the same list.
        for (int i = int(slots.size()) - 1; i >= 0 && slot < 0; --i)
            if (slots[i] && is_done(*slots[i])) slot = i;
        if (slot < 0) return -1;
        TransferRecord& old = *slots[slot];
        if (old.file) std::fclose(old.file);
        auto& rows = app.transfers.rows[list_index(old.direction)];
        auto at = std::find(rows.begin(), rows.end(), old.id);
        // Same list and the row exists: the new id takes the old row's place and its text is
        // replaced, keeping the position. Otherwise the old row goes and a new one is appended.
        if (old.direction == t->direction && at != rows.end()) {
            *at = t->id;
            slots[slot] = std::move(t);
            update_transfer_row(app, slot);
            return slot;
        }
        drop_row(app, old);
        slots[slot] = std::move(t);
    }
    TransferRecord& added = *slots[slot];
    app.transfers.rows[list_index(added.direction)].push_back(added.id);
    app.view->list_insert(transfer_list_name(added.direction), -1, row_text(app, added));
    // The row was just drawn from the record, so nothing is due.
    added.refresh = false;
    return slot;
}

void update_transfer_row(App& app, int slot) {
    const int row = transfer_row(app, slot);
    // A record with no row is left alone, refresh flag included.
    if (row < 0) return;
    TransferRecord& t = *app.transfers.slots[slot];
    app.view->list_replace(transfer_list_name(t.direction), row, row_text(app, t));
    t.refresh = false;
}

// Erasing shifts later slots down by one, so slot numbers held elsewhere go stale while ids stay
// valid. Selections pointing at the removed id are cleared. An empty slot is erased too.
void remove_transfer(App& app, int slot) {
    auto& slots = app.transfers.slots;
    if (slot < 0 || slot >= int(slots.size())) return;
    if (TransferRecord* t = slots[slot].get()) {
        if (t->file) std::fclose(t->file);
        drop_row(app, *t);
        for (std::uint64_t* selected : {&app.transfers.selected, &app.transfers.selected_upload})
            if (*selected == t->id) *selected = 0;
    }
    slots.erase(slots.begin() + slot);
}

// Counts downloads not yet Done; the label is rewritten only when the count changed.
void show_transfer_count(App& app) {
    int count = 0;
    for (const auto& t : app.transfers.slots)
        if (t && is_download(*t) && !is_done(*t)) ++count;
    if (count == app.transfers.shown_count) return;
    app.transfers.shown_count = count;
    app.view->set_text("lb_transfer_in", "Inbound Transfers: " + std::to_string(count));
}

} // namespace quavern
