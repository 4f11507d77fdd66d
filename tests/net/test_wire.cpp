// Framing, the tokenizer, the trace mask and the peek-based receive loop.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/console.h"
#include "net/wire.h"
#include "support/fixture.h"
#include "support/scripted_server.h"

namespace quavern {
namespace {

using test::AppFixture;
using test::frame_bytes;
using test::SocketPeer;

// rest_index picks which entry of rest is compared with rest.
struct TokenCase {
    const char* payload;
    std::vector<std::string> tokens; // the supplied tokens; the rest must be empty
    int rest_index;
    const char* rest;
};

class Tokenize : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenize, SplitsLikeTheServerWritesIt) {
    const TokenCase& c = GetParam();
    MessageTokens t = tokenize(c.payload);
    // All 21 fields are read every time. Quotes group a field and are dropped, and a closing quote
    // ends a field even without a following space. Runs of spaces separate fields, a trailing
    // space leaves an empty field, an unclosed quote runs to the end, and a quote inside a word
    // stays in it.
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_EQ(t[int(i)], i < c.tokens.size() ? c.tokens[i] : "") << "token " << i;
    // rest[i] is the payload from field i on, quotes kept. rest[0] is the whole payload, leading
    // spaces included.
    EXPECT_EQ(t.rest[c.rest_index], c.rest);
    EXPECT_EQ(t.rest[0], c.payload);
    EXPECT_EQ(t.payload, c.payload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenize,
    ::testing::Values(
        TokenCase{"nick \"a b.mp3\" 42", {"nick", "a b.mp3", "42"}, 1, "\"a b.mp3\" 42"},
        TokenCase{"", {}, 1, ""}, TokenCase{"one", {"one"}, 0, "one"},
        TokenCase{"a   b", {"a", "b"}, 1, "b"}, TokenCase{"a b  ", {"a", "b", ""}, 2, ""},
        TokenCase{"  lead", {"lead"}, 0, "  lead"},
        TokenCase{"x \"open to the end", {"x", "open to the end"}, 1, "\"open to the end"},
        TokenCase{"\"\" y", {"", "y"}, 1, "y"},
        TokenCase{"\"q\"tail z", {"q", "tail", "z"}, 2, "z"},
        TokenCase{
            "nick hello there world", {"nick", "hello", "there", "world"}, 1, "hello there world"},
        TokenCase{"a\"b c", {"a\"b", "c"}, 1, "c"}));

// Thirty fields: the twenty-first (index 20) is still split out, and rest[20] holds f20 through
// f29. Fields past it are reachable only through rest.
TEST(Tokenize, KeepsTwentyOneFieldsAndTheRestStaysReachable) {
    std::string payload;
    for (int i = 0; i < 30; ++i)
        payload += "f" + std::to_string(i) + " ";
    payload.pop_back();
    MessageTokens t = tokenize(payload);
    EXPECT_EQ(t[0], "f0");
    EXPECT_EQ(t[20], "f20");
    EXPECT_EQ(t.rest[20], "f20 f21 f22 f23 f24 f25 f26 f27 f28 f29");
}

TEST(Tokenize, NulBytesStayInsideTheirField) {
    // The length-5 constructor keeps the NUL byte, and tokenize does not stop at it.
    MessageTokens t = tokenize(std::string("a\0b c", 5));
    EXPECT_EQ(t[0], std::string("a\0b", 3));
    EXPECT_EQ(t[1], "c");
}

struct FrameCase {
    std::string bytes;
    bool complete;
    int type;
    std::string payload;
};

TEST(ParseFrame, WaitsForTheDeclaredLengthAndNeverReadsBeyond) {
    const std::vector<FrameCase> cases = {
        {"", false, 0, ""},
        {std::string("\x03", 1), false, 0, ""},
        {std::string("\x00\x00\xCA", 3), false, 0, ""},
        {std::string("\x00\x00\x03\x00", 4), true, 3, ""},
        {std::string("\x05\x00\xC9\x00hel", 7), false, 0, ""},
        {std::string("\x03\x00\xEE\x02"
                     "abcEXTRA",
                     11),
         true, 750, "abc"},
        {std::string("\x03\x00\x00\x00"
                     "a\0b",
                     7),
         true, 0, std::string("a\0b", 3)},
        {std::string("\xFF\xFF\xFF\xFF"
                     "short",
                     9),
         false, 0, ""},
    };
    // Incomplete cases are checked only for complete being false. The last one declares more
    // payload than follows, and bytes past a declared payload ("EXTRA") are never part of it.
    for (const auto& c : cases) {
        ParsedFrame f = parse_frame(c.bytes);
        EXPECT_EQ(f.complete, c.complete) << testing::PrintToString(c.bytes);
        if (!c.complete) continue;
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.payload, c.payload);
        // size is the bytes the frame takes, four header bytes plus payload, not the bytes
        // supplied.
        EXPECT_EQ(f.size, 4 + c.payload.size());
    }
}

// For types 2 and 6 the second field becomes eight asterisks, and for 701 the whole payload does.
// Other types are left alone, as is a payload with no space to find the second field.
TEST(TracePayload, MasksPasswordsOnlyWhereTheyTravel) {
    EXPECT_EQ(trace_payload(2, "alice s3cret 0 \"Quavern v1.0\" 3 1"),
              "alice ******** 0 \"Quavern v1.0\" 3 1");
    EXPECT_EQ(trace_payload(6, "bob pw 0 \"Quavern v1.0\" 0 b@x.org"),
              "bob ******** 0 \"Quavern v1.0\" 0 b@x.org");
    EXPECT_EQ(trace_payload(701, "newpass"), "********");
    EXPECT_EQ(trace_payload(205, "carol secret stuff"), "carol secret stuff");
    EXPECT_EQ(trace_payload(2, "nospace"), "nospace");
}

// The program's socket is one end of a SocketPeer standing as the server, logged in. send_message
// and receive_server_messages then act as on a live connection.
struct Wire : ::testing::Test, AppFixture {
    SocketPeer server;
    Wire() {
        app.nap.socket = server.program_fd();
        app.nap.state = nap_logged_in;
        app.nap.kind = kind_server;
    }
};

TEST_F(Wire, SendMessageWritesOneFrameAndTracesWithTheMask) {
    app.debug_trace = 1;
    // With debug_trace set, each sent frame gets a "-> CMD" line of type in decimal and hex,
    // payload length and masked payload. For example, "alice hunter2 0" is 15 bytes and 214 is D6
    // in hex.
    send_message(app, 2, "%s %s %d", "alice", "hunter2", 0);
    send_message(app, 214, "%s", "");
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 2);
    EXPECT_EQ(frames[0].payload, "alice hunter2 0");
    EXPECT_EQ(frames[1].type, 214);
    EXPECT_EQ(frames[1].payload, "");
    EXPECT_TRUE(view.has_line("-> CMD [2/2] [15] [alice ******** 0]\n"));
    EXPECT_TRUE(view.has_line("-> CMD [214/D6] [0] []\n"));
    // No console line may hold the password anywhere.
    for (const auto& line : view.lines())
        EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST_F(Wire, SendMessageCutsThePayloadAt5000AndSkipsAClosedSocket) {
    std::string big(6000, 'x');
    // A 6000-byte payload goes out as 5000. With the socket at 0 nothing more is written, so the
    // peer still holds one frame.
    send_message(app, 404, "%s", big.c_str());
    auto frames = server.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload.size(), 5000u);
    app.nap.socket = 0;
    send_message(app, 214, "%s", "");
    EXPECT_EQ(server.frames().size(), 1u);
}

TEST_F(Wire, TwoFramesInOneSegmentAreBothDispatchedInOneRun) {
    // Two frames in one segment are both handled by one call, and the socket stays armed in the
    // view for further input.
    server.send_raw(frame_bytes(621, "first") + frame_bytes(621, "second"));
    EXPECT_EQ(receive_server_messages(app), 0);
    EXPECT_TRUE(view.has_line("- first\n"));
    EXPECT_TRUE(view.has_line("- second\n"));
    EXPECT_TRUE(view.armed[server.program_fd()]);
}

// Each frame (a console line) takes frame_ms of the clock, each event round round_ms; the
// rounds are recorded by how many frames were handled before them.
struct SlowBurstView : test::RecordingView {
    // area_append moves the clock by frame_ms for each console line. process_events records how
    // many lines preceded the round and whether the pump's in_pump_events guard was set.
    ManualClock* clock = nullptr;
    App* app = nullptr;
    double frame_ms = 0, round_ms = 0;
    std::vector<int> rounds_after;
    std::vector<bool> guarded;
    void area_append(int area, const std::string& text, std::uint32_t rgb) override {
        RecordingView::area_append(area, text, rgb);
        clock->advance(frame_ms / 1000);
    }
    void process_events() override {
        rounds_after.push_back(int(lines().size()));
        guarded.push_back(app->pump.in_pump_events > 0);
        clock->advance(round_ms / 1000);
    }
};

struct SliceCase {
    double frame_ms, round_ms;
    std::vector<int> rounds_after; // for a burst of 100 frames
};
void PrintTo(const SliceCase& c, std::ostream* os) {
    *os << c.frame_ms << " ms a frame, " << c.round_ms << " ms a round";
}

class ReceiveSlices : public ::testing::TestWithParam<SliceCase> {};

// A burst of 100 frames arrives in one segment. rounds_after shows after which frames
// receive_server_messages handed events to the toolkit, and every such round must happen under the
// guard.
TEST_P(ReceiveSlices, EventsAreHandedOverOncePerSliceOfFrameWork) {
    const SliceCase& c = GetParam();
    SlowBurstView view;
    ManualClock clock;
    App app(view, clock);
    view.clock = &clock;
    view.app = &app;
    view.frame_ms = c.frame_ms;
    view.round_ms = c.round_ms;
    SocketPeer server;
    app.nap.socket = server.program_fd();
    app.nap.state = nap_logged_in;
    std::string burst;
    for (int i = 0; i < 100; ++i)
        burst += frame_bytes(621, "line " + std::to_string(i));
    server.send_raw(burst);
    EXPECT_EQ(receive_server_messages(app), 0);
    EXPECT_EQ(view.lines().size(), 100u);
    EXPECT_EQ(view.rounds_after, c.rounds_after);
    for (bool g : view.guarded)
        EXPECT_TRUE(g);
}

// Returns step, 2·step, … up to last; every(3, 99) is 3, 6, …, 99, 33 values.
std::vector<int> every(int step, int last) {
    std::vector<int> v;
    for (int n = step; n <= last; n += step)
        v.push_back(n);
    return v;
}

// At 1 ms a frame, rounds fall after 20, 40, 60 and 80 frames; none comes after 100 because the
// run ends there. At 7 ms, three frames make 21 ms and pass the slice, so a round follows every
// third frame. At 25 ms a single frame passes it, giving 99 rounds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveSlices,
    ::testing::Values(
        SliceCase{0, 0, {}},                // a quick burst: the event loop gets it after the run
        SliceCase{1, 0, {20, 40, 60, 80}},  // a long one: every 20 ms, not after every frame
        SliceCase{1, 30, {20, 40, 60, 80}}, // a slow round does not shorten the next slice
        SliceCase{7, 0, every(3, 99)},      // 21 ms of frames per round
        SliceCase{25, 0, every(1, 99)}));   // frames slower than a slice: a round between each

TEST_F(Wire, ASplitFrameWaitsForItsLastByte) {
    std::string frame = frame_bytes(621, "split over segments");
    // Cuts inside the header (1, 3), right after it (4) and inside the payload (10) all print
    // nothing until the rest arrives.
    for (std::size_t cut : {1, 3, 4, 10}) {
        view.area_lines.clear();
        server.send_raw(frame.substr(0, cut));
        EXPECT_EQ(receive_server_messages(app), 0);
        EXPECT_FALSE(view.has_line("split over segments")) << cut;
        server.send_raw(frame.substr(cut));
        EXPECT_EQ(receive_server_messages(app), 0);
        EXPECT_TRUE(view.has_line("- split over segments\n")) << cut;
    }
}

TEST_F(Wire, AnEmptyFrameIsDispatchedWithAnEmptyPayload) {
    // An unknown type is still dispatched: 9999 is printed as 270F in hex with its zero length.
    server.send_raw(frame_bytes(9999, ""));
    EXPECT_EQ(receive_server_messages(app), 0);
    EXPECT_TRUE(view.has_line("* Unknown [9999/270F] [0] []\n"));
}

TEST_F(Wire, CloseEndsTheConnectionEvenInTheMiddleOfAFrame) {
    // The first call handles the whole frame and returns 0. After the peer closes, the next call
    // returns -1 even though six bytes of a frame are still pending.
    server.send_raw(frame_bytes(621, "whole") + frame_bytes(621, "cut short").substr(0, 6));
    EXPECT_EQ(receive_server_messages(app), 0);
    EXPECT_TRUE(view.has_line("- whole\n"));
    server.close_peer();
    EXPECT_EQ(receive_server_messages(app), -1);
}

// A modal dialog opened by one message runs the pump, which takes the frames after it.
struct NestedPumpView : test::RecordingView {
    App* app = nullptr;
    // Calls receive_server_messages again from inside the box, as the pump does under a modal
    // dialog.
    void message_box(const std::string& parent, const std::string& text) override {
        RecordingView::message_box(parent, text);
        receive_server_messages(*app);
    }
};

TEST(ReceiveNested, FramesTakenByANestedRunAreNotHandledTwice) {
    NestedPumpView view;
    ManualClock clock;
    App app(view, clock);
    view.app = &app;
    SocketPeer server;
    app.nap.socket = server.program_fd();
    app.nap.state = nap_logged_in;
    // The 605 frame opens the box, whose nested run takes "a" and "b". The outer run must not
    // handle them again, so two lines result, then a third once "c" arrives.
    server.send_raw(frame_bytes(605, "bob 0 0") + frame_bytes(621, "a") + frame_bytes(621, "b"));
    EXPECT_EQ(receive_server_messages(app), 0);
    EXPECT_EQ(view.lines().size(), 2u);
    EXPECT_EQ(view.boxes.size(), 1u);
    server.send_raw(frame_bytes(621, "c"));
    EXPECT_EQ(receive_server_messages(app), 0);
    EXPECT_EQ(view.lines().size(), 3u);
}

TEST(ReceiveErrorText, NamesTheCommonFailures) {
    // Common errno values get their own text; any other falls back to "recv() error (errno=N) !".
    EXPECT_EQ(receive_error_text(ECONNRESET), "Connection reset by peer !");
    EXPECT_EQ(receive_error_text(ECONNREFUSED), "Connection refused !");
    EXPECT_EQ(receive_error_text(EBADF), "recv() error (errno=" + std::to_string(EBADF) + ") !");
}

} // namespace
} // namespace quavern
