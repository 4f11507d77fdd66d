// A sharing peer's reply read from buffered bytes: "1", the size digits, then the data.
#include <gtest/gtest.h>

#include "transfer/peer_reply.h"

namespace quavern {
namespace {

struct ReplyCase {
    std::string bytes;
    PeerReply::Status status;
    bool acked;
    long long size;
    std::size_t header;
    std::string text;
};

TEST(PeerReplyParse, ReadsTheAckTheSizeAndWhereTheDataStarts) {
    const std::vector<ReplyCase> cases = {
        {"", PeerReply::incomplete, false, 0, 0, ""},
        {"1", PeerReply::incomplete, true, 0, 0, ""},
        {"1123", PeerReply::incomplete, true, 123, 0, ""}, // more digits may follow
        {"14096\xFF\xFB", PeerReply::ready, true, 4096, 5, ""},
        {"10007ID3", PeerReply::ready, true, 7, 5, ""},
        {"0", PeerReply::no_ack, false, 0, 0, "0"},
        {std::string(1, '\0'), PeerReply::no_ack, false, 0, 0, std::string(1, '\0')},
        {"1FILE NOT FOUND", PeerReply::bad_size, true, 0, 0, "FILE NOT FOUND"},
        {"199999999999999x", PeerReply::ready, true, 99'999'999'999'999LL, 15, ""},
        {"1999999999999999", PeerReply::bad_size, true, 99'999'999'999'999LL, 0, "999999999999999"},
    };
    for (const auto& c : cases) {
        PeerReply r = parse_peer_reply(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.bytes;
        EXPECT_EQ(r.acked, c.acked) << c.bytes;
        EXPECT_EQ(r.size, c.size) << c.bytes;
        EXPECT_EQ(r.header, c.header) << c.bytes;
        EXPECT_EQ(r.text, c.text) << c.bytes;
    }
}

TEST(PeerReplyParse, AKnownSizeEndsTheDigitsWhereItIsComplete) {
    struct KnownCase {
        std::string bytes;
        long long known;
        PeerReply::Status status;
        long long size;
        std::size_t header;
    };
    const std::vector<KnownCase> cases = {
        {"110487", 1048, PeerReply::ready, 1048, 5},       // "7" is the first data byte
        {"11048", 1048, PeerReply::ready, 1048, 5},        // complete before any data
        {"1104", 1048, PeerReply::incomplete, 104, 0},     // may still become the known size
        {"1104x", 1048, PeerReply::ready, 104, 4},         // the peer announced less
        {"120001", 1048, PeerReply::incomplete, 20001, 0}, // another size: whole digits
        {"120001A", 1048, PeerReply::ready, 20001, 6},
        {"1104877", 10487, PeerReply::ready, 10487, 6},
        {"110487", 0, PeerReply::incomplete, 10487, 0}, // no known size: whole digits
        {"1FILE NOT SHARED", 1048, PeerReply::bad_size, 0, 0},
    };
    for (const auto& c : cases) {
        PeerReply r = parse_peer_reply(c.bytes, c.known);
        EXPECT_EQ(r.status, c.status) << c.bytes << " / " << c.known;
        EXPECT_EQ(r.size, c.size) << c.bytes << " / " << c.known;
        EXPECT_EQ(r.header, c.header) << c.bytes << " / " << c.known;
    }
}

TEST(PeerReplyParse, TheSameBytesInAnyPiecesGiveTheSameAnswer) {
    const std::string whole = "1123456789\xFF\xFB\x90";
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        PeerReply r = parse_peer_reply(whole.substr(0, cut));
        if (cut <= 10) {
            EXPECT_EQ(r.status, PeerReply::incomplete) << cut;
        } else {
            EXPECT_EQ(r.status, PeerReply::ready) << cut;
            EXPECT_EQ(r.size, 123456789);
            EXPECT_EQ(r.header, 10u);
        }
    }
}

} // namespace
} // namespace quavern
