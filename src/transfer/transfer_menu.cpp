// The transfer menu, the ls_transfer_in gestures and their operations.
#include <unistd.h>

#include "core/app.h"
#include "core/console.h"
#include "core/panes.h"
#include "net/transfer_user_actions.h"
#include "transfer/source_lookup.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// The slot of the record a selection names, while it is still one of that list's (deleting
// an upload's row must never delete a shared file); -1 otherwise.
int selected_slot(const App& app, std::uint64_t id, TransferDirection direction) {
    // A record that was removed has no slot, so a stale selection comes back as -1, and every
    // caller here treats it as no selection.
    const int slot = transfer_slot_of(app, id);
    return slot >= 0 && app.transfers.slots[slot]->direction == direction ? slot : -1;
}

int selected_download_slot(const App& app) {
    return selected_slot(app, app.transfers.selected, TransferDirection::download);
}

int selected_upload_slot(const App& app) {
    return selected_slot(app, app.transfers.selected_upload, TransferDirection::upload);
}

TransferRecord* record_at(App& app, int slot) {
    return slot >= 0 ? app.transfers.slots[slot].get() : nullptr;
}

TransferRecord* selected_transfer(App& app) {
    return record_at(app, selected_download_slot(app));
}

TransferRecord* selected_upload(App& app) {
    return record_at(app, selected_upload_slot(app));
}

// The id is stored rather than the slot because rows are keyed by record id, so compacting slots
// later does not move the selection to another record; a row with no record gives 0.
std::uint64_t id_at_row(const App& app, TransferDirection direction, int row) {
    const int slot = transfer_slot(app, direction, row);
    return slot >= 0 ? app.transfers.slots[slot]->id : 0;
}

// Shared by download and upload cancel. A Done record is left alone, so a second cancel prints
// nothing and keeps the error it ended with; otherwise fail_transfer records error_canceled and
// closes it.
void cancel_row(App& app, int slot) {
    if (slot < 0) return;
    TransferRecord* t = app.transfers.slots[slot].get();
    if (is_done(*t)) return;
    console_printf(app, kind_transfer, "[%d] Transfer canceled !\n", t->number);
    fail_transfer(app, slot, error_canceled);
}

// A single right click selects the row and opens mn_transfer; a double left click selects it and
// plays it. Any other button or click count leaves the selection unchanged.
void transfer_gesture(App& app, const UiEvent& e) {
    const std::uint64_t id = id_at_row(app, TransferDirection::download, e.row);
    if (e.button == 2 && e.clicks == 1) {
        app.transfers.selected = id;
        // The selection is set first, so the menu's open handler enables its items for this row.
        app.view->popup_menu("mn_transfer");
    } else if (e.button == 1 && e.clicks == 2) {
        app.transfers.selected = id;
        transfer_play(app);
    }
}

// Gives the ignore items their user. The pointer points into the record, so it stays valid only
// until that record is removed.
const std::string* transfer_user(App& app) {
    const TransferRecord* t = selected_transfer(app);
    return t ? &t->user : nullptr;
}

const std::string* upload_user(App& app) {
    const TransferRecord* t = selected_upload(app);
    return t ? &t->user : nullptr;
}

// Play needs at least one byte received, partial files included. Items that talk to the server
// also need online. Other sources are offered only for a download that is not whole and has no
// lookup running. Browse stays off while a browse is under way, and both clear items are always
// on. chosen is tested before each dereference of t.
void transfer_menu_open(App& app, const UiEvent&) {
    bool on = online(app.nap);
    TransferRecord* t = selected_transfer(app);
    bool chosen = t != nullptr;
    app.view->set_enabled("mn_transfer_play", chosen && t->received != 0);
    for (const char* item : {"mn_transfer_retry", "mn_transfer_cancel", "mn_transfer_delete",
                             "mn_transfer_message", "mn_transfer_userinfo"})
        app.view->set_enabled(item, on && chosen);
    app.view->set_enabled("mn_transfer_sources", on && chosen && !is_whole(*t) && !t->lookup);
    app.view->set_enabled("mn_transfer_hotlist", chosen);
    app.view->set_enabled("mn_transfer_browse", on && chosen && !app.nap.browsing);
    app.view->set_enabled("mn_transfer_clears", true);
    app.view->set_enabled("mn_transfer_clearu", true);
    show_ignore_items(app, "mn_transfer", transfer_user(app));
}

// Runs the action only while the selection still names a download, so a stale selection ignores
// the event. A plain function pointer is taken, so only lambdas without captures convert to it.
UiHandler with_transfer(void (*action)(App&, const TransferRecord&)) {
    return [action](App& app, const UiEvent&) {
        if (const TransferRecord* t = selected_transfer(app)) action(app, *t);
    };
}

UiHandler with_upload(void (*action)(App&, const TransferRecord&)) {
    return [action](App& app, const UiEvent&) {
        if (const TransferRecord* t = selected_upload(app)) action(app, *t);
    };
}

// Cancel and hotlist work offline; message and user information need the server.
void upload_menu_open(App& app, const UiEvent&) {
    const bool on = online(app.nap);
    const bool chosen = selected_upload(app) != nullptr;
    app.view->set_enabled("mn_upload_cancel", chosen);
    app.view->set_enabled("mn_upload_message", on && chosen);
    app.view->set_enabled("mn_upload_hotlist", chosen);
    app.view->set_enabled("mn_upload_userinfo", on && chosen);
    show_ignore_items(app, "mn_upload", upload_user(app));
}

void register_upload_handlers(App& app) {
    // Only a single right click acts on the upload list; unlike ls_transfer_in, a double click
    // does nothing here.
    on(app, "ls_transfer_out", [](App& a, const UiEvent& e) {
        if (e.kind != UiEvent::Gesture || e.button != 2 || e.clicks != 1) return;
        a.transfers.selected_upload = id_at_row(a, TransferDirection::upload, e.row);
        a.view->popup_menu("mn_upload");
    });
    on(app, "mn_upload", upload_menu_open);
    on(app, "mn_upload_cancel",
       [](App& a, const UiEvent&) { cancel_row(a, selected_upload_slot(a)); });
    on(app, "mn_upload_message",
       with_upload([](App& a, const TransferRecord& t) { menu_message_user(a, t.user); }));
    on(app, "mn_upload_hotlist",
       with_upload([](App& a, const TransferRecord& t) { menu_add_to_hotlist(a, t.user); }));
    on(app, "mn_upload_userinfo",
       with_upload([](App& a, const TransferRecord& t) { menu_user_information(a, t.user); }));
    register_ignore_items(app, "mn_upload", upload_user);
}

} // namespace

// Plays a partial download as well as a whole one; a record with no bytes received has nothing to
// play.
void transfer_play(App& app) {
    TransferRecord* t = selected_transfer(app);
    if (!t || t->received == 0) return;
    if (app.settings.auto_switch) app.view->switch_pane(pane_player);
    std::string path = t->local_path; // the hook may change the table
    if (app.hooks.play_file_alone) app.hooks.play_file_alone(app, path);
}

void transfer_cancel(App& app) {
    cancel_row(app, selected_download_slot(app));
}

// An unfinished transfer is closed before its file is unlinked, then the file on disk and the row
// both go; only the selected download is ever taken, never an upload.
void transfer_delete(App& app) {
    const int slot = selected_download_slot(app);
    TransferRecord* t = record_at(app, slot);
    if (!t) return;
    if (!is_done(*t)) {
        console_printf(app, kind_transfer, "[%d] Transfer aborted !\n", t->number);
        close_transfer(app, slot);
    }
    if (!t->local_path.empty()) ::unlink(t->local_path.c_str());
    remove_transfer(app, slot);
}

// successful true removes Done records that ended with no error, and false removes Done records
// with any error; unfinished records always stay. For example, with slots [done ok, done ok,
// running] and true: slot 0 is removed, the second record moves into 0 and is removed, then the
// running one sits at 0 and i moves past it.
void transfer_clear(App& app, bool successful) {
    auto& slots = app.transfers.slots;
    for (int i = 0; i < int(slots.size());) {
        TransferRecord* t = slots[i].get();
        if (t && is_done(*t) && (t->error == error_none) == successful)
            remove_transfer(app, i); // the next record moves into slot i
        else
            ++i;
    }
}

void register_transfer_handlers(App& app) {
    on(app, "ls_transfer_in", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Gesture) transfer_gesture(a, e);
    });
    on(app, "mn_transfer", transfer_menu_open);
    on(app, "mn_transfer_play", [](App& a, const UiEvent&) { transfer_play(a); });
    on(app, "mn_transfer_retry",
       [](App& a, const UiEvent&) { retry_transfer(a, selected_download_slot(a)); });
    on(app, "mn_transfer_sources", [](App& a, const UiEvent&) {
        // Only a selected download is passed on; the menu item itself is disabled for whole files
        // and while a lookup runs.
        if (int slot = selected_download_slot(a); slot >= 0) find_other_sources(a, slot, true);
    });
    on(app, "mn_transfer_cancel", [](App& a, const UiEvent&) { transfer_cancel(a); });
    on(app, "mn_transfer_delete", [](App& a, const UiEvent&) { transfer_delete(a); });
    on(app, "mn_transfer_message",
       with_transfer([](App& a, const TransferRecord& t) { menu_message_user(a, t.user); }));
    on(app, "mn_transfer_hotlist",
       with_transfer([](App& a, const TransferRecord& t) { menu_add_to_hotlist(a, t.user); }));
    on(app, "mn_transfer_browse", with_transfer([](App& a, const TransferRecord& t) {
           menu_browse_user(a, t.user, t.link_speed);
       }));
    on(app, "mn_transfer_userinfo",
       with_transfer([](App& a, const TransferRecord& t) { menu_user_information(a, t.user); }));
    // clears passes true and removes finished downloads that succeeded; clearu passes false and
    // removes the failed ones.
    on(app, "mn_transfer_clears", [](App& a, const UiEvent&) { transfer_clear(a, true); });
    on(app, "mn_transfer_clearu", [](App& a, const UiEvent&) { transfer_clear(a, false); });
    register_ignore_items(app, "mn_transfer", transfer_user);
    // Both lists are registered together, so a single call wires the whole transfer pane.
    register_upload_handlers(app);
}

} // namespace quavern
