/*
 * Parses the request line a peer sends on a data connection: the verb, a nick up to the first
 * space, a quoted name, one space and a number. Each call rereads every byte received so far, so
 * callers pass the whole buffer again after each read and act only on complete or invalid.
 */
#include "transfer/peer_line.h"

#include <algorithm>

#include "net/transfer_names.h"

namespace quavern {

namespace {

// Builds a result that carries only a status, with empty nick, name and digits.
PeerLine with(PeerLine::Status status) {
    PeerLine r;
    r.status = status;
    return r;
}

} // namespace

PeerLine parse_peer_line(std::string_view bytes, std::string_view verb, std::size_t longest) {
    if (bytes.size() > longest) return with(PeerLine::invalid);
    // A prefix of the word may still become it.
    std::size_t head = std::min(bytes.size(), verb.size());
    // Comparing only the shared prefix keeps "GE" incomplete for verb "GET", while "GX" is invalid
    // at once.
    if (bytes.substr(0, head) != verb.substr(0, head)) return with(PeerLine::invalid);
    if (bytes.size() <= verb.size()) return with(PeerLine::incomplete);
    std::string_view rest = bytes.substr(verb.size());

    std::size_t space = rest.find(' ');
    std::string_view nick = rest.substr(0, space);
    // The nick is checked before its space arrives, so a quote in a partial nick already rejects
    // the line.
    if (nick.empty() || nick.find('"') != std::string_view::npos) return with(PeerLine::invalid);
    if (space == std::string_view::npos) return with(PeerLine::incomplete);
    rest.remove_prefix(space + 1);

    if (rest.empty()) return with(PeerLine::incomplete);
    if (rest[0] != '"') return with(PeerLine::invalid);
    // The name ends at the next quote, so a name can never hold a quote itself.
    std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return with(PeerLine::incomplete);
    std::string_view name = rest.substr(1, close - 1);
    if (name.empty()) return with(PeerLine::invalid);
    rest.remove_prefix(close + 1);

    if (rest.empty()) return with(PeerLine::incomplete);
    if (rest[0] != ' ') return with(PeerLine::invalid);
    rest.remove_prefix(1);
    if (rest.empty()) return with(PeerLine::incomplete);
    // Sixteen digits are invalid, and so is any non-digit after the number, instead of being
    // ignored.
    if (rest.size() > longest_peer_number || !all_digits(rest)) return with(PeerLine::invalid);
    PeerLine r;
    r.status = PeerLine::complete;
    r.nick.assign(nick);
    r.name.assign(name);
    r.digits.assign(rest);
    return r;
}

} // namespace quavern
