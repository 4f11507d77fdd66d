#pragma once
// Finding another user for a download whose user went away or keeps it waiting: 215 first
// (who shares this checksum and size?), a search for the name's words when the server gives
// nobody, then the row moves to the best offer and resumes from what is on disk (the checked
// overlap makes a different file harmless).
#include <cstdint>
#include <ctime>
#include <vector>

#include "transfer/other_sources.h"

namespace quavern {

struct App;
struct MessageTokens;
struct TransferRecord;

// One row's look, while it runs.
struct SourceLookup {
    bool asked = false;              // from the menu: an answer may cut the row's connection
    bool searching = false;          // the 215 gave nobody: a search is out
    std::vector<SourceOffer> offers; // taken ones, each user once
};

// How long a 215 may stay unanswered before the search is tried (many servers never answer).
inline constexpr std::time_t checksum_answer_wait = 10;

void find_other_sources(App& app, int slot, bool asked);
void step_source_lookups(App& app); // pump: rows that look by themselves, unanswered 215s
void source_offer(App& app, const std::string& payload); // message 216
void source_offers_end(App& app);                        // message 217
// A 201 or 202 of a search a row sent: true when it was the row's (the user's own search
// goes on as before).
bool source_search_answer(App& app, int type, const MessageTokens& t);
void source_lookups_abort(App& app); // the server connection went away

} // namespace quavern
