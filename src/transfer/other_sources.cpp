/*
 * Decides about other users who offer a download's file. Server answers and search results both
 * become SourceOffers, and each offer is judged against the row and ourselves in a fixed order.
 * The fastest taken offer is picked. A row's state tells when it should look again, either by a
 * server query or by a search for words of the file name. Nothing here keeps state or sends
 * anything; every input comes from the caller.
 */
#include "transfer/other_sources.h"

#include <algorithm>
#include <vector>

#include "core/search_state.h"
#include "net/transfer_names.h"
#include "net/wire.h"
#include "transfer/peer_line.h"

namespace quavern {

namespace {

// A nick goes back to the server bare (203), a checksum too (215): one word, no quote.
bool one_word(std::string_view nick) {
    if (nick.empty()) return false;
    // Control bytes, space, the quote and DEL would break a bare field when sent back; bytes from
    // 0x80 up pass.
    for (unsigned char c : nick)
        if (c <= ' ' || c == '"' || c == 0x7F) return false;
    return true;
}

// All digits and within [0, high]: the digit count keeps parse_number from clamping.
bool number_within(const std::string& text, long long high, long long& out) {
    if (!all_digits(text) || text.size() > longest_peer_number) return false;
    // Clamping at high + 1 lets the next line catch values that are too large; for a port, "70000"
    // clamps to 65536 and fails.
    out = parse_number(text, 0, high + 1);
    return out <= high;
}

bool in_list(std::span<const std::string> nicks, std::string_view nick) {
    return std::any_of(nicks.begin(), nicks.end(),
                       [&](const std::string& n) { return compare_nocase(n, nick) == 0; });
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes from 0x80 up count as letters, so non-ASCII names keep their words whole.
bool word_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80;
}

// Splits at non-word bytes and keeps runs of two or more bytes; "a_b12 Cd" gives "b12" and "Cd".
std::vector<std::string_view> name_words(std::string_view stem) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < stem.size()) {
        while (i < stem.size() && !word_byte(stem[i]))
            ++i;
        std::size_t start = i;
        while (i < stem.size() && word_byte(stem[i]))
            ++i;
        if (i - start >= 2) words.push_back(stem.substr(start, i - start));
    }
    return words;
}

} // namespace

std::optional<SourceOffer> parse_source_offer(std::string_view payload) {
    const MessageTokens t = tokenize(std::string(payload));
    // Seven fields, the name quoted and closed: an unclosed quote swallows the rest, so the
    // fields after it are missing.
    for (int i = 0; i < 7; ++i)
        if (t[i].empty()) return std::nullopt;
    // rest[3] starts with a quote only when the fourth field was quoted, so a bare name is
    // refused.
    if (!one_word(t[0]) || !one_word(t[4]) || t.rest[3].empty() || t.rest[3][0] != '"')
        return std::nullopt;
    long long address = 0, port = 0, size = 0;
    if (!number_within(t[1], 0xFFFFFFFFLL, address) || !number_within(t[2], 65535, port) ||
        !number_within(t[5], 999'999'999'999'999LL, size))
        return std::nullopt;
    SourceOffer o;
    o.nick = t[0];
    o.address = static_cast<unsigned long>(address);
    o.port = int(port);
    o.name = t[3];
    o.checksum = t[4];
    o.size = size;
    // Clamping to [-1, 11] puts every out-of-range speed at -1 or 11, and both read as 0; "42"
    // gives 11, then 0.
    long long speed = parse_number(t[6], -1, 11);
    o.link_speed = speed >= 0 && speed <= 10 ? int(speed) : 0;
    return o;
}

SourceOffer offer_from_result(const SearchResult& r) {
    // The port keeps its default -1, which means not told.
    SourceOffer o;
    o.nick = r.user;
    o.address = r.address;
    o.name = r.filename;
    o.checksum = r.checksum;
    o.size = r.size;
    o.link_speed = r.link_speed;
    return o;
}

bool real_checksum(std::string_view checksum) {
    // 32 zeros are all hex digits but have no non-zero digit, so they are not real; 31 hex digits
    // fail the length check.
    return checksum.size() == 32 && std::all_of(checksum.begin(), checksum.end(), hex_digit) &&
           checksum.find_first_not_of('0') != std::string_view::npos;
}

const char* source_verdict_text(SourceVerdict v) {
    switch (v) {
    case SourceVerdict::taken:
        return "taken";
    case SourceVerdict::self:
        return "ourselves";
    case SourceVerdict::ignored:
        return "ignored";
    case SourceVerdict::current:
        return "the user asked now";
    case SourceVerdict::refused:
        return "refused before";
    case SourceVerdict::size:
        return "another size";
    case SourceVerdict::checksum:
        return "another checksum";
    case SourceVerdict::address:
        return "both firewalled";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

SourceVerdict judge_source(const SourceOffer& offer, const SourceRow& row, const SourceSelf& self) {
    // The checks run in the enum's order and the first hit wins, so an ignored user who is also
    // the current one reads as ignored.
    if (compare_nocase(offer.nick, self.nick) == 0) return SourceVerdict::self;
    if (in_list(self.ignored, offer.nick)) return SourceVerdict::ignored;
    if (compare_nocase(offer.nick, row.user) == 0) return SourceVerdict::current;
    if (in_list(row.refused, offer.nick)) return SourceVerdict::refused;
    // Sizes must match exactly, while checksums count only when both are real, so a missing
    // checksum never refuses an offer.
    if (offer.size != row.size) return SourceVerdict::size;
    if (real_checksum(offer.checksum) && real_checksum(row.checksum) &&
        compare_nocase(offer.checksum, row.checksum) != 0)
        return SourceVerdict::checksum;
    // Port -1 (not told, as for search results) counts as reachable when an address is given.
    const bool reachable = offer.address != 0 && offer.port != 0;
    if (!reachable && self.data_port == 0) return SourceVerdict::address;
    return SourceVerdict::taken;
}

int fastest_source(std::span<const SourceOffer> offers) {
    int best = -1;
    for (std::size_t i = 0; i < offers.size(); ++i)
        if (best < 0 || offers[i].link_speed > offers[std::size_t(best)].link_speed) best = int(i);
    return best;
}

std::string source_search_words(const std::string& remote_name) {
    std::string_view stem = remote_file_view(remote_name);
    std::size_t dot = stem.rfind('.');
    // dot > 0 keeps a leading-dot name like ".hidden" whole; "Music\01 - Song Title.mp3" gives the
    // stem "01 - Song Title", and the step below drops "01" because lettered words exist, giving
    // "Song Title".
    if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    std::vector<std::string_view> words = name_words(stem);
    const bool lettered =
        std::any_of(words.begin(), words.end(), [](std::string_view w) { return !all_digits(w); });
    std::string text;
    std::vector<std::string_view> kept;
    for (std::string_view w : words) {
        // This counts words kept, not words seen, so skipped numbers and repeats do not use up the
        // limit.
        if (int(kept.size()) == source_search_word_limit) break;
        if (lettered && all_digits(w)) continue;
        if (std::any_of(kept.begin(), kept.end(),
                        [&](std::string_view k) { return compare_nocase(k, w) == 0; }))
            continue;
        std::size_t grown = text.size() + (text.empty() ? 0 : 1) + w.size();
        // A word that would pass the byte limit is skipped, but a shorter later one may still fit.
        if (grown > source_search_text_limit) continue;
        if (!text.empty()) text += ' ';
        text += w;
        kept.push_back(w);
    }
    return text;
}

bool wants_other_source(const SourceWatch& w, long long now) {
    // A look within source_look_interval of the last one blocks every other reason; with the last
    // look at 1000, now 1300 is still blocked and 1301 is not.
    if (w.last_look != 0 && now - w.last_look <= source_look_interval) return false;
    // Queued counts only past source_queue_patience; queued since 100, now 700 does not look yet,
    // while 701 does.
    return w.offline || w.failed_connects >= source_connect_failures ||
           (w.queued_since != 0 && now - w.queued_since > source_queue_patience);
}

} // namespace quavern
