// Other sources of a download's file: reading the server's 216, which offers a row may take,
// the words of the fallback search, and when a row looks by itself.
#include <gtest/gtest.h>

#include <vector>

#include "core/search_state.h"
#include "transfer/other_sources.h"

using namespace quavern;

namespace {

// A real checksum of 32 lower-case hex digits, used as the row's checksum and as the offers'
// default.
const std::string md5 = "0123456789abcdef0123456789abcdef";

} // namespace

TEST(SourceOffer, ReadsA216AndRefusesWhatIsNotOne) {
    // The fields come in this order: nick, address, port, quoted name (backslashes kept),
    // checksum, size and link speed.
    auto o = parse_source_offer("bob 16777343 6699 \"C:\\Music\\A - B.mp3\" " + md5 + " 4000000 8");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->nick, "bob");
    EXPECT_EQ(o->address, 16777343UL);
    EXPECT_EQ(o->port, 6699);
    EXPECT_EQ(o->name, "C:\\Music\\A - B.mp3");
    EXPECT_EQ(o->checksum, md5);
    EXPECT_EQ(o->size, 4000000);
    EXPECT_EQ(o->link_speed, 8);

    // Each case gives a payload, whether it must parse, and the reason printed on a mismatch. The
    // address must fit in 32 bits and the port must be 0 to 65535. The size must be non-negative,
    // and a size of 16 digits is refused. The name must be quoted and not empty, and fields past
    // the seventh are allowed.
    struct Case {
        const char* payload;
        bool good;
        const char* why;
    } cases[] = {
        {"bob 4294967295 0 \"x\" 0 1 0", true, "largest ip, firewalled, dummy checksum"},
        {"bob 1 65535 \"x\" m 1 99 extra fields", true, "speed off the table, more fields"},
        {"bob 1 2 \"x\" m 3", false, "no link speed"},
        {"", false, "empty"},
        {"bob 1 2 \"x\" m", false, "two fields missing"},
        {"bob 1 2 \"x m 3 4", false, "unclosed quote"},
        {"bob 1 2 x m 3 4", false, "name not quoted"},
        {"bob 1 2 \"\" m 3 4", false, "empty name"},
        {"b\"ob 1 2 \"x\" m 3 4", false, "quote in the nick"},
        {"bob 1 2 \"x\" \"m 5\" 3 4", false, "checksum of two words"},
        {"bob 1.2.3.4 2 \"x\" m 3 4", false, "dotted ip"},
        {"bob 4294967296 2 \"x\" m 3 4", false, "ip past 32 bits"},
        {"bob 99999999999999999999 2 \"x\" m 3 4", false, "ip of 20 digits"},
        {"bob 1 -1 \"x\" m 3 4", false, "negative port"},
        {"bob 1 65536 \"x\" m 3 4", false, "port past 65535"},
        {"bob 1 2 \"x\" m 3k 4", false, "size with a letter"},
        {"bob 1 2 \"x\" m -3 4", false, "negative size"},
        {"bob 1 2 \"x\" m 1234567890123456 4", false, "size of 16 digits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_source_offer(c.payload).has_value(), c.good) << c.why;
    // A link speed outside the known table still parses but reads as 0.
    EXPECT_EQ(parse_source_offer("bob 1 2 \"x\" m 3 99")->link_speed, 0);
}

TEST(SourceOffer, OnlyRealChecksumsTellFilesApart) {
    // Only exactly 32 hex digits, in either case and not all zeros, count as real; anything else
    // cannot tell two files apart.
    struct Case {
        std::string checksum;
        bool real;
    } cases[] = {
        {md5, true},
        {"0123456789ABCDEF0123456789ABCDEF", true},
        {"", false},
        {"0", false},
        {std::string(32, '0'), false},
        {md5.substr(1), false},
        {md5 + "0", false},
        {"g123456789abcdef0123456789abcdef", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(real_checksum(c.checksum), c.real) << c.checksum;
}

TEST(SourceOffer, EachReasonAnOfferIsNotTaken) {
    // Names are compared without regard to letter case: mE, MALLORY, alice and eve match Me,
    // Mallory, Alice and Eve.
    const std::vector<std::string> ignored = {"Mallory"}, refused = {"Eve"};
    const SourceSelf self{"Me", ignored, 6699};
    const SourceRow row{4000, md5, "Alice", refused};
    auto offer = [](std::string nick) {
        SourceOffer o;
        o.nick = std::move(nick);
        o.address = 16777343;
        o.port = 6699;
        o.size = 4000;
        o.checksum = md5;
        return o;
    };
    SourceOffer wrong_size = offer("bob"), other_md5 = offer("bob"), dummy_md5 = offer("bob"),
                firewalled = offer("bob"), no_address = offer("bob"), result = offer("bob");
    wrong_size.size = 4001;
    other_md5.checksum = "f" + md5.substr(1);
    dummy_md5.checksum = "0";
    firewalled.port = 0;
    no_address.address = 0;
    result.port = -1; // a search result tells no port

    // Each offer is judged twice, with our data port at 6699 and at 0. A firewalled or addressless
    // offer is refused for its address only when we cannot take connections either. A dummy
    // checksum is never compared, and another size or another real checksum is refused either way.
    struct Case {
        const char* why;
        SourceOffer offer;
        SourceVerdict with_port, without_port; // our data port open, then 0
    } cases[] = {
        {"a good offer", offer("bob"), SourceVerdict::taken, SourceVerdict::taken},
        {"ourselves, other case", offer("mE"), SourceVerdict::self, SourceVerdict::self},
        {"ignored, other case", offer("MALLORY"), SourceVerdict::ignored, SourceVerdict::ignored},
        {"the row's own user", offer("alice"), SourceVerdict::current, SourceVerdict::current},
        {"refused before", offer("eve"), SourceVerdict::refused, SourceVerdict::refused},
        {"another size", wrong_size, SourceVerdict::size, SourceVerdict::size},
        {"another real checksum", other_md5, SourceVerdict::checksum, SourceVerdict::checksum},
        {"a dummy checksum", dummy_md5, SourceVerdict::taken, SourceVerdict::taken},
        {"port 0", firewalled, SourceVerdict::taken, SourceVerdict::address},
        {"ip 0", no_address, SourceVerdict::taken, SourceVerdict::address},
        {"a search result", result, SourceVerdict::taken, SourceVerdict::taken},
    };
    // The same ignore list with data port 0, for the without_port column.
    const SourceSelf closed{"Me", ignored, 0};
    for (const Case& c : cases) {
        EXPECT_EQ(judge_source(c.offer, row, self), c.with_port) << c.why;
        EXPECT_EQ(judge_source(c.offer, row, closed), c.without_port) << c.why;
    }
    // A row that knows no real checksum takes any checksum of the right size.
    EXPECT_EQ(judge_source(other_md5, SourceRow{4000, "", "Alice", refused}, self),
              SourceVerdict::taken);
}

TEST(SourceOffer, SearchResultsAndTheFastestOffer) {
    SearchResult r;
    // r.address 5 and r.link_speed 7 are arbitrary values, checked to carry over unchanged.
    r.user = "bob", r.filename = "a\\b.mp3", r.checksum = md5, r.size = 9, r.address = 5;
    r.link_speed = 7;
    SourceOffer o = offer_from_result(r);
    EXPECT_EQ(o.nick, "bob");
    EXPECT_EQ(o.name, "a\\b.mp3");
    // A search result tells no port, so the offer gets -1, which judge_source accepts whether our
    // data port is open or not.
    EXPECT_EQ(o.port, -1);
    EXPECT_EQ(o.address, 5UL);
    EXPECT_EQ(o.size, 9);
    EXPECT_EQ(o.link_speed, 7);

    std::vector<SourceOffer> offers(4);
    // No offers give -1. With equal speeds the first offer wins, and of the two offers at 10 the
    // lower index, 2, is returned.
    EXPECT_EQ(fastest_source({}), -1);
    EXPECT_EQ(fastest_source(offers), 0); // all Unknown: the first
    offers[1].link_speed = 8, offers[2].link_speed = 10, offers[3].link_speed = 10;
    EXPECT_EQ(fastest_source(offers), 2);
}

TEST(SourceOffer, SearchWordsOfARemoteName) {
    // Each remote name maps to the words a fallback search would use. The folder and extension are
    // dropped, and track numbers and one-letter words go. Repeats count once regardless of case,
    // at most five words are kept, and over-long words are left out.
    struct Case {
        std::string name, words;
    } cases[] = {
        {"C:\\Music\\Artist - Song (live).mp3", "Artist Song live"},
        {"C:\\Music\\01 - Song.mp3", "Song"}, // the track number would hide other copies
        {"C:\\1999\\1999.mp3", "1999"},       // a name of numbers keeps them
        {"no folder.mp3", "no folder"},
        {"a b c.mp3", ""},           // one-letter words are too common
        {".mp3", "mp3"},             // a leading dot is no extension
        {"Song - song.MP3", "Song"}, // once, letter case aside
        {"x\\Caf\xe9 del Mar.mp3", "Caf\xe9 del Mar"},
        {"x\\a.b.c.d.mp3", ""},
        {"one two three four five six seven.mp3", "one two three four five"},
        {"x\\" + std::string(70, 'w') + " short.mp3", "short"}, // a word past the limit is left
    };
    for (const Case& c : cases)
        EXPECT_EQ(source_search_words(c.name), c.words) << c.name;
    std::string many;
    // Forty words of 15 or 16 characters each, so the result is checked against
    // source_search_text_limit however the words are chosen.
    for (int i = 0; i < 40; ++i)
        many += "word" + std::to_string(i) + "abcdefghij ";
    EXPECT_LE(source_search_words(many + ".mp3").size(), source_search_text_limit);
}

TEST(SourceOffer, WhenARowLooksElsewhereByItself) {
    // An arbitrary current time in seconds; every watch time below is relative to it.
    const long long now = 1'000'000;
    // The cases sit on each side of the limits. Being queued for more than 600 s, two failed
    // connects, or being offline each ask for a look, unless the last look was 300 s ago or less.
    struct Case {
        const char* why;
        SourceWatch watch;
        bool wants;
    } cases[] = {
        {"nothing wrong", {}, false},
        {"user offline", {.offline = true}, true},
        {"queued 600 s", {.queued_since = now - 600}, false},
        {"queued 601 s", {.queued_since = now - 601}, true},
        {"one failed connect", {.failed_connects = 1}, false},
        {"two failed connects", {.failed_connects = 2}, true},
        {"offline, looked 300 s ago", {.offline = true, .last_look = now - 300}, false},
        {"offline, looked 301 s ago", {.offline = true, .last_look = now - 301}, true},
        {"queued long, looked just now", {.queued_since = 1, .last_look = now}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wants_other_source(c.watch, now), c.wants) << c.why;
}
