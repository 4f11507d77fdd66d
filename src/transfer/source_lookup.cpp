// Other sources for a download: asking, collecting the offers, and moving the row.
#include "transfer/source_lookup.h"

#include <algorithm>

#include "core/app.h"
#include "core/console.h"
#include "core/text.h"
#include "net/search.h"
#include "net/transfer_names.h"
#include "net/wire.h"
#include "transfer/transfer_states.h"
#include "transfer/transfers.h"

namespace quavern {

namespace {

// Results a search for a row's name may bring: enough for a popular song's copies.
constexpr int source_search_results = 100;

TransferRecord* row_by_id(App& app, std::uint64_t id, int* slot_out = nullptr) {
    const int slot = transfer_slot_of(app, id);
    if (slot_out) *slot_out = slot;
    return slot >= 0 ? app.transfers.slots[slot].get() : nullptr;
}

// Whole or canceled rows, and uploads, have nothing to look for.
bool may_look(const TransferRecord& t) {
    return is_download(t) && !is_whole(t) && !(is_done(t) && t.error == error_canceled) &&
           t.size > 0;
}

// Takes an offer into the row's look when it may be asked; each user once.
void consider(App& app, TransferRecord& t, const SourceOffer& offer) {
    const SourceRow row{t.size, t.checksum, t.user, t.refused_users};
    const std::string nick = field_text(app.settings.user_name); // the view below points here
    const SourceSelf self{nick, app.ignore.nicks, app.data_port.port};
    const SourceVerdict verdict = judge_source(offer, row, self);
    if (verdict != SourceVerdict::taken) {
        if (app.debug_trace)
            console_printf(app, kind_status, "* [%d] other source %s skipped: %s\n", t.number,
                           offer.nick.c_str(), source_verdict_text(verdict));
        return;
    }
    auto& offers = t.lookup->offers;
    if (std::any_of(offers.begin(), offers.end(),
                    [&](const SourceOffer& o) { return compare_nocase(o.nick, offer.nick) == 0; }))
        return;
    offers.push_back(offer);
    t.refresh = true;
}

void end_look(TransferRecord& t) {
    t.lookup.reset();
    t.refresh = true;
}

// The look is over: the fastest offer takes the row, unless the row got going meanwhile.
void conclude(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    if (!may_look(t)) { // finished or canceled meanwhile: nothing is left to look for
        end_look(t);
        return;
    }
    const int best = fastest_source(t.lookup->offers);
    if (best < 0) {
        console_printf(app, kind_transfer, "[%d] No other source found for %s.\n", t.number,
                       remote_file_part(t.filename).c_str());
        end_look(t);
        return;
    }
    const SourceOffer offer = t.lookup->offers[std::size_t(best)];
    const int found = int(t.lookup->offers.size());
    if (has_connection(t) || t.state == TransferState::waiting_push) {
        // The user came back meanwhile: one connection per file. Only the user's own request
        // leaves it for the other source.
        if (!t.lookup->asked || t.state == TransferState::waiting_push) {
            console_printf(app, kind_transfer,
                           "[%d] User %s answered meanwhile: staying with it.\n", t.number,
                           t.user.c_str());
            end_look(t);
            return;
        }
        console_printf(app, kind_transfer, "[%d] Leaving user %s for user %s.\n", t.number,
                       t.user.c_str(), offer.nick.c_str());
        close_transfer(app, slot);
    }
    end_look(t);
    console_printf(app, kind_transfer, "[%d] Other source for %s: user %s (%s), one of %d found.\n",
                   t.number, remote_file_part(t.filename).c_str(), offer.nick.c_str(),
                   link_speed_name(offer.link_speed), found);
    t.user = offer.nick;
    t.filename = offer.name;
    t.link_speed = offer.link_speed;
    t.failed_connects = 0;
    t.queued_since = 0;
    restart_download(app, t);
}

void start_search(App& app, int slot) {
    TransferRecord& t = *app.transfers.slots[slot];
    const std::string words = source_search_words(t.filename);
    if (words.empty() || !online(app.nap)) {
        conclude(app, slot);
        return;
    }
    t.lookup->searching = true;
    const std::string request = build_search_request(words, "", source_search_results, 0, 0, 0, 0);
    send_message(app, 200, "%s", request.c_str());
    app.search.answers_due.push_back(t.id);
}

// The 215 at the front is over (its 217, or no answer in time): the offers decide, or a
// search is tried.
void checksum_answered(App& app) {
    const std::uint64_t id = app.transfers.checksum_queries.front().id;
    app.transfers.checksum_queries.pop_front();
    int slot = -1;
    TransferRecord* t = row_by_id(app, id, &slot);
    if (!t || !t->lookup || t->lookup->searching) return;
    if (t->lookup->offers.empty())
        start_search(app, slot);
    else
        conclude(app, slot);
}

} // namespace

void find_other_sources(App& app, int slot, bool asked) {
    TransferRecord& t = *app.transfers.slots[slot];
    if (!may_look(t) || t.lookup || !online(app.nap)) return;
    const std::time_t now = app.clock->now();
    t.lookup = std::make_shared<SourceLookup>();
    t.lookup->asked = asked;
    t.last_look = now;
    t.refresh = true;
    console_printf(app, kind_transfer, "[%d] Looking for other sources of %s ...\n", t.number,
                   remote_file_part(t.filename).c_str());
    if (!real_checksum(t.checksum)) {
        start_search(app, slot);
        return;
    }
    send_message(app, 215, "%s %lld", t.checksum.c_str(), t.size);
    app.transfers.checksum_queries.push_back({t.id, now});
}

void step_source_lookups(App& app) {
    if (!online(app.nap)) return;
    const std::time_t now = app.clock->now();
    auto& queries = app.transfers.checksum_queries;
    while (!queries.empty() && now - queries.front().sent > checksum_answer_wait)
        checksum_answered(app);
    auto& slots = app.transfers.slots;
    for (int i = 0; i < int(slots.size()); ++i) {
        TransferRecord* t = slots[i].get();
        if (!t || t->lookup || !may_look(*t)) continue;
        const SourceWatch watch{is_done(*t) && t->error == error_offline, t->queued_since,
                                t->failed_connects, t->last_look};
        if (wants_other_source(watch, now)) find_other_sources(app, i, false);
    }
}

void source_offer(App& app, const std::string& payload) {
    const std::optional<SourceOffer> offer = parse_source_offer(payload);
    if (!offer) return;
    // The answer names the file by checksum and size: it goes to every row that asked so.
    for (auto& t : app.transfers.slots)
        if (t && t->lookup && !t->lookup->searching && t->size == offer->size &&
            compare_nocase(t->checksum, offer->checksum) == 0)
            consider(app, *t, *offer);
}

void source_offers_end(App& app) {
    if (!app.transfers.checksum_queries.empty()) checksum_answered(app);
}

bool source_search_answer(App& app, int type, const MessageTokens& tokens) {
    auto& due = app.search.answers_due;
    if (due.empty()) return false;
    const std::uint64_t id = due.front();
    if (type == 202) due.pop_front();
    if (id == 0) return false; // the user's own search
    int slot = -1;
    TransferRecord* t = row_by_id(app, id, &slot);
    if (!t || !t->lookup || !t->lookup->searching) return true; // the row went meanwhile
    if (type == 202) {
        conclude(app, slot);
        return true;
    }
    SearchResult r;
    if (read_search_result(tokens, r)) consider(app, *t, offer_from_result(r));
    return true;
}

void source_lookups_abort(App& app) {
    app.transfers.checksum_queries.clear();
    app.search.answers_due.clear();
    for (auto& t : app.transfers.slots)
        if (t && t->lookup) end_look(*t);
}

} // namespace quavern
