// Server frames: split a byte stream into frames and dispatch each one, into a program that
// is searching, has downloads waiting for the server, a hot list and a browse under way, so
// the answers to all of these are reached. The first byte also picks the character set the
// server's texts are converted from (or none), and each input starts from a fresh program.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/app.h"
#include "core/charset.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/recording_view.h"

namespace {

using namespace quavern;

void add_pending(App& app, const std::string& user, const std::string& filename) {
    auto t = std::make_unique<TransferRecord>();
    t->state = TransferState::pending;
    t->user = user;
    t->filename = filename;
    t->local_path = "/nonexistent/" + filename;
    t->number = ++app.transfers.counter;
    t->id = app.transfers.next_id++;
    app.transfers.slots.push_back(std::move(t));
}

void add_hot(App& app, const std::string& user, bool alert) {
    auto e = std::make_unique<HotlistEntry>();
    e->name = user;
    e->alert = alert;
    e->tree_item = app.view->tree_insert("tr_hotlist", -1, -1, user, 0);
    app.hotlist.entries.push_back(std::move(e));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::RecordingView view;
    ManualClock clock;
    App app(view, clock);
    const std::uint8_t first = data && size ? data[0] : 0;
    app.debug_trace = first & 1;
    auto sets = charset_names();
    if (std::size_t pick = std::size_t(first >> 1) % (sets.size() + 1); pick < sets.size())
        if (set_charset(app, sets[pick].display) != 0) __builtin_trap(); // every set offered opens
    app.settings.sounds_enabled = 0;
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    app.nap.searching = true;
    app.nap.browsing = true;
    app.hotlist.browsed_user = "bob";
    add_pending(app, "alice", "a.mp3");
    add_pending(app, "alice", "b.mp3");
    add_pending(app, "bob", "c.mp3");
    add_hot(app, "alice", false);
    add_hot(app, "bob", true);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        ParsedFrame frame = parse_frame(rest);
        if (!frame.complete) break;
        if (frame.size > rest.size() || frame.payload.size() != std::size_t(frame.length))
            __builtin_trap();
        dispatch_message(app, frame.length, frame.type, frame.payload);
        rest.remove_prefix(frame.size);
    }
    if (app.transfers.slots.size() != 3 || app.hotlist.entries.size() != 2 ||
        app.search.results.size() > 1000)
        __builtin_trap();
    return 0;
}
