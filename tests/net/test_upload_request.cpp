/*
 * Checks parse_upload_request, which reads the bytes a peer has sent so far as one of three
 * states. Complete yields the nick, the quoted name and the offset. Incomplete means more bytes
 * could still make a valid request, and invalid means no continuation could. The table fixes where
 * those states begin. A second test cuts one request at every length, showing that no prefix is
 * ever refused and that the whole always reads the same.
 */
#include <gtest/gtest.h>

#include "transfer/upload_request.h"

using namespace quavern;

namespace {

// Only bytes and status need be given for incomplete and invalid rows; their other fields are
// never compared.
struct Case {
    const char* bytes;
    UploadRequest::Status status;
    const char* nick = "";
    const char* name = "";
    long long offset = 0;
};

} // namespace

TEST(UploadRequest, ReadsWholeRequestsAndRefusesWhatCannotBecomeOne) {
    const Case cases[] = {
        {"GETbob \"C:\\Shared\\a b.mp3\" 0", UploadRequest::complete, "bob", "C:\\Shared\\a b.mp3",
         0},
        {"GETbob \"x\" 123456", UploadRequest::complete, "bob", "x", 123456},
        {"", UploadRequest::incomplete},
        {"GE", UploadRequest::incomplete},
        {"GETbob", UploadRequest::incomplete},
        {"GETbob \"x", UploadRequest::incomplete},
        {"GETbob \"x\"", UploadRequest::incomplete},
        {"GETbob \"x\" ", UploadRequest::incomplete},
        {"SEND", UploadRequest::invalid},
        {"get", UploadRequest::invalid},
        {"GET bob \"x\" 0", UploadRequest::invalid}, // empty nick
        {"GETbob x 0", UploadRequest::invalid},      // unquoted name
        {"GETbob \"\" 0", UploadRequest::invalid},
        {"GETbob \"x\"0", UploadRequest::invalid},
        {"GETbob \"x\" 0\n", UploadRequest::invalid},
        {"GETbob \"x\" -1", UploadRequest::invalid},
        {"GETbob \"x\" 1234567890123456", UploadRequest::invalid}, // 16 digits
        {"GETb\"ob \"x\" 0", UploadRequest::invalid},
    };
    for (const Case& c : cases) {
        UploadRequest r = parse_upload_request(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.bytes;
        if (c.status != UploadRequest::complete) continue;
        EXPECT_EQ(r.nick, c.nick) << c.bytes;
        EXPECT_EQ(r.name, c.name) << c.bytes;
        EXPECT_EQ(r.offset, c.offset) << c.bytes;
    }
    // Input longer than longest_upload_request is refused even when it could still begin a
    // request. A name of that length alone pushes a whole request past the limit.
    EXPECT_EQ(parse_upload_request(std::string(longest_upload_request + 1, 'G')).status,
              UploadRequest::invalid);
    std::string huge = "GETbob \"" + std::string(longest_upload_request, 'a') + "\" 0";
    EXPECT_EQ(parse_upload_request(huge).status, UploadRequest::invalid);
}

// Every prefix of a request is a request still arriving (or, inside the offset, one whose
// digits may go on), never refused; the whole reads the same however it was cut.
TEST(UploadRequest, EveryPrefixStaysOpenAndTheWholeReadsTheSame) {
    const std::string request = "GETpeer \"C:\\Shared\\Al b\\01.mp3\" 4096";
    // cut stays below request.size(), so every proper prefix is tried here and the whole request
    // only after the loop.
    for (std::size_t cut = 0; cut < request.size(); ++cut) {
        UploadRequest r = parse_upload_request(std::string_view(request).substr(0, cut));
        EXPECT_NE(r.status, UploadRequest::invalid) << cut;
        // A prefix ending inside the offset, such as one ending in " 409", may read as complete
        // with offset 409, which must still be below 4096.
        if (r.status == UploadRequest::complete) {
            EXPECT_LT(r.offset, 4096) << cut;
        }
    }
    UploadRequest whole = parse_upload_request(request);
    EXPECT_EQ(whole.status, UploadRequest::complete);
    EXPECT_EQ(whole.nick, "peer");
    EXPECT_EQ(whole.offset, 4096);
}
