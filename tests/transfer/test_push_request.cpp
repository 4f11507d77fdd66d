/*
 * Table-driven checks for parse_push_request, push_size_fits and parse_push_offset. Each feeds raw
 * bytes and compares the resulting status and split fields, so a byte stream is judged complete,
 * still waiting for more bytes, or beyond repair. The cut test feeds every prefix of one request
 * to show that a request counts as complete as soon as its first size digit arrives.
 * push_size_fits then compares such possibly partial digits with a known size, and
 * parse_push_offset reads offset digits against a file size.
 */
#include <gtest/gtest.h>

#include "transfer/push_request.h"

using namespace quavern;

TEST(PushRequest, WholeRequestsAndWhatCanNoLongerBecomeOne) {
    // Failing cases expect empty nick, name and size because the loop compares all three fields
    // for every row, so a refused parse must leave them empty.
    struct Case {
        const char* bytes;
        PushRequest::Status status;
        const char* nick;
        const char* name;
        const char* size;
    };
    const Case cases[] = {
        {"SENDalice \"C:\\Shared\\A B.mp3\" 5000", PushRequest::complete, "alice",
         "C:\\Shared\\A B.mp3", "5000"},
        {"SENDbob \"x\" 0", PushRequest::complete, "bob", "x", "0"},
        {"SEN", PushRequest::incomplete, "", "", ""},
        {"SENDbob \"x\" ", PushRequest::incomplete, "", "", ""},
        {"GETbob \"x\" 0", PushRequest::invalid, "", "", ""},
        {"SEND bob \"x\" 1", PushRequest::invalid, "", "", ""},  // no nick
        {"SENDbob x 1", PushRequest::invalid, "", "", ""},       // name not quoted
        {"SENDbob \"\" 1", PushRequest::invalid, "", "", ""},    // empty name
        {"SENDbob \"x\"1", PushRequest::invalid, "", "", ""},    // no space before the size
        {"SENDbob \"x\" 12a", PushRequest::invalid, "", "", ""}, // a byte after the size
        {"SENDbob \"x\" 1234567890123456", PushRequest::invalid, "", "", ""}, // 16 digits
        {"SENDb\"ob \"x\" 1", PushRequest::invalid, "", "", ""},
    };
    for (const Case& c : cases) {
        // Without the trace, a failure inside the loop would not show which input row caused it.
        SCOPED_TRACE(c.bytes);
        PushRequest r = parse_push_request(c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.nick, c.nick);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.size, c.size);
    }
    // The 3000-byte name is well formed but still refused, so the name length has an upper bound
    // below 3000.
    EXPECT_EQ(parse_push_request("SENDa \"" + std::string(3000, 'n') + "\" 1").status,
              PushRequest::invalid);
}

TEST(PushRequest, EveryCutOfARequestWaitsAndOnlyTheDigitsMakeItComplete) {
    const std::string whole = "SENDalice \"C:\\Shared\\Song.mp3\" 5000";
    // The string is 35 bytes long and digits_at is 31, where "5000" starts. A cut of 31 ends on
    // the space and stays incomplete. A cut of 32 gives size "5" and is already complete.
    const std::size_t digits_at = whole.size() - 4;
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        PushRequest r = parse_push_request(std::string_view(whole).substr(0, cut));
        // A request counts as complete with only part of its digits, and r.size holds just the
        // digits seen so far. Whether more digits may follow is left to push_size_fits.
        EXPECT_EQ(r.status, cut > digits_at ? PushRequest::complete : PushRequest::incomplete);
        if (cut > digits_at) {
            EXPECT_EQ(r.size, whole.substr(digits_at, cut - digits_at));
        }
    }
}

TEST(PushRequest, TheRowsSizeEndsTheDigits) {
    // "equal" means the digits match exactly. "partial" means the digits are a prefix of the
    // size's decimal form ("50" of 5000). Anything else, including a leading zero or extra digits,
    // is "differs".
    EXPECT_EQ(push_size_fits("5000", 5000), PushSize::equal);
    EXPECT_EQ(push_size_fits("50", 5000), PushSize::partial);
    EXPECT_EQ(push_size_fits("50000", 5000), PushSize::differs);
    EXPECT_EQ(push_size_fits("4999", 5000), PushSize::differs);
    EXPECT_EQ(push_size_fits("05000", 5000), PushSize::differs);
    EXPECT_EQ(push_size_fits("0", 0), PushSize::equal);
}

TEST(PushRequest, OffsetDigitsSplitAtEveryByte) {
    struct Case {
        const char* digits;
        long long size;
        PushOffset::Status status;
        long long offset;
    };
    // "1234" is settled because any fifth digit gives at least 12340, which is past 5000. "500"
    // stays open because "5000" would still fit. "501" is settled because 5010 would not fit. "0"
    // is settled because nothing may follow a zero, so "01" is invalid.
    const Case cases[] = {
        {"", 5000, PushOffset::incomplete, 0},
        {"0", 5000, PushOffset::settled, 0},
        {"01", 5000, PushOffset::invalid, 0},
        {"1", 5000, PushOffset::open, 1},
        {"12", 5000, PushOffset::open, 12},
        {"123", 5000, PushOffset::open, 123},
        {"1234", 5000, PushOffset::settled, 1234}, // a fifth digit would pass the end
        {"501", 5000, PushOffset::settled, 501},
        {"500", 5000, PushOffset::open, 500},
        {"5000", 5000, PushOffset::settled, 5000},
        {"5001", 5000, PushOffset::invalid, 0},
        {"12 ", 5000, PushOffset::invalid, 0},
        {"INVALID REQUEST", 5000, PushOffset::invalid, 0},
        {"1234567890123456", 99999999999999999, PushOffset::invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        PushOffset o = parse_push_offset(c.digits, c.size);
        EXPECT_EQ(o.status, c.status);
        // Offsets are compared only when a value was reached. Invalid and incomplete results leave
        // the offset unchecked.
        if (c.status == PushOffset::open || c.status == PushOffset::settled) {
            EXPECT_EQ(o.offset, c.offset);
        }
    }
}
