#pragma once
// Other users who share a download's file: the server's 216 answers to our 215 (who shares
// this checksum and size?) or, from a server that does not answer it, the results of a search
// for the name's words. What is here only reads and decides; the transfer code asks, collects
// the offers and switches the row.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quavern {

struct SearchResult;

// One user who offers the file.
struct SourceOffer {
    std::string nick;
    unsigned long address = 0; // IPv4 as the server sends it (as in 204); 0: none given
    int port = -1;             // 0: the user cannot take connections; -1: not told (201)
    std::string name;          // the remote name to ask that user for
    std::string checksum;      // as sent; see real_checksum
    long long size = 0;
    int link_speed = 0; // the link speed table's code, 0..10
};

// A 216: `<nick> <ip> <port> "<name>" <md5> <size> <link-speed>`. nullopt when a field is
// missing, the nick or the checksum is not one word, the name is not quoted (or its quote never
// closes), or the ip, port or size is not a number in range (ip: 32 bits, port: 0..65535, size: 15
// digits). A link speed outside the table reads as 0, as everywhere else; fields after the
// seventh are left alone.
std::optional<SourceOffer> parse_source_offer(std::string_view payload);

// A search result as an offer: it tells no port.
SourceOffer offer_from_result(const SearchResult& r);

// A checksum that says something: 32 hex digits, not all zeros. Clients that do not hash
// send something else (nothing, "0", zeros), and such a checksum matches any file.
bool real_checksum(std::string_view checksum);

// Why an offer is taken or not, in the order it is checked.
enum class SourceVerdict {
    taken,
    self,     // the offer names us
    ignored,  // on our ignore list
    current,  // the user the row already asks
    refused,  // a user this row dropped before (its overlap differed)
    size,     // another size: another file
    checksum, // both checksums real and different
    address,  // neither side can take a connection
};
const char* source_verdict_text(SourceVerdict v); // "taken", "ourselves", "ignored", ...

// What the row knows of its file, and who it does not ask.
struct SourceRow {
    long long size = 0;
    std::string_view checksum;
    std::string_view user;                // the user it asks now
    std::span<const std::string> refused; // TransferRecord::refused_users
};

// What we are.
struct SourceSelf {
    std::string_view nick;
    std::span<const std::string> ignored; // IgnoreState::nicks
    int data_port = 0;                    // 0: we cannot take connections
};

// Nicks compare without regard to letter case, as the server does. An offer without an
// address or with port 0 can only push to us, so it is taken only while our data port is open.
SourceVerdict judge_source(const SourceOffer& offer, const SourceRow& row, const SourceSelf& self);

// Among offers already taken: the fastest link, the first of equals; -1 when there are none.
int fastest_source(std::span<const SourceOffer> offers);

// The words a search for the same file looks for, space-separated (empty: nothing to search
// for). From the remote name's last part without its extension, split at every byte that is
// not an ASCII letter or digit (bytes from 0x80 up are letters of the character set): words
// of two or more bytes, once each (letter case aside), numbers only when the name has no
// other word (a track number would hide copies named without it), at most
// `source_search_word_limit` of them and `source_search_text_limit` bytes: the whole request
// stays well within the ~100 characters servers are known to take.
inline constexpr int source_search_word_limit = 5;
inline constexpr std::size_t source_search_text_limit = 60;
std::string source_search_words(const std::string& remote_name);

// When a row looks for another source on its own: what the transfer code knows of the row.
struct SourceWatch {
    bool offline = false;       // it ended User Offline
    long long queued_since = 0; // start of its unbroken run of Queued answers (the 20 s
                                // returns to Pending do not break it); 0: not queued
    int failed_connects = 0;    // attempts in a row that ended Conn Err, Proxy Err or Conn
                                // Timeout; one that reached the peer starts it again at 0
    long long last_look = 0;    // when it last looked (215 or the search); 0: never
};
inline constexpr long long source_queue_patience = 600; // seconds Queued before looking
inline constexpr int source_connect_failures = 2;       // failed connects in a row
inline constexpr long long source_look_interval = 300;  // seconds between two looks

// Whole seconds, as every time-out: a limit fires once more than it has passed.
bool wants_other_source(const SourceWatch& w, long long now);

} // namespace quavern
