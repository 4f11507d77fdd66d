// A sharing peer's reply read from buffered bytes: "1", the size digits, then the data.
#include <gtest/gtest.h>

#include "net/peer_reply.h"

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
