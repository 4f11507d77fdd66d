/*
 * Tests the text helpers: grouping digits in thousands, replacing double quotes with a length cap,
 * the password scrambler and its byte limits, and charset translation through the app's
 * translation state. The charset tests choose a set by its display name and convert text both
 * ways, checking failures, the last good set and the output cap.
 */
#include <gtest/gtest.h>

#include "core/charset.h"
#include "core/settings.h"
#include "core/text.h"
#include "support/fixture.h"

using namespace quavern;
using quavern::test::AppFixture;

// The minus sign goes before the first group, and the largest long long is grouped without
// overflow.
TEST(FormatThousands, GroupsOfThreeFromTheRight) {
    struct Case {
        long long value;
        const char* text;
    };
    for (auto c : {Case{0, "0"},
                   {999, "999"},
                   {1000, "1,000"},
                   {123456, "123,456"},
                   {3456789, "3,456,789"},
                   {-123, "-123"},
                   {-1234, "-1,234"},
                   {9223372036854775807LL, "9,223,372,036,854,775,807"}}) {
        EXPECT_EQ(format_thousands(c.value), c.text) << c.value;
    }
}

TEST(ReplaceDoubleQuotes, TurnsQuotesAndCutsLongText) {
    EXPECT_EQ(replace_double_quotes("say \"hi\""), "say 'hi'");
    // 3000 quotes come back as 2015 single quotes, cut as well as replaced.
    EXPECT_EQ(replace_double_quotes(std::string(3000, '"')), std::string(2015, '\''));
}

TEST(Scrambler, RoundTripsEveryByte) {
    // Each byte becomes two characters, so three bytes give six.
    EXPECT_EQ(scramble_text("abc"), "<3<2<1");
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    // Byte 0 is left out, and chunks of 150 stay under the 199-byte scramble limit.
    for (std::size_t at = 0; at < all.size(); at += 150) {
        std::string part = all.substr(at, 150);
        EXPECT_EQ(unscramble_text(scramble_text(part)), part);
    }
}

TEST(Scrambler, EdgesAndLimits) {
    EXPECT_EQ(scramble_text(""), "");
    EXPECT_EQ(unscramble_text("7"), "");
    EXPECT_EQ(unscramble_text(""), "");
    std::string s = scramble_text("password");
    // A lone odd character gives an empty result, and one placed in front of a scrambled text is
    // skipped.
    EXPECT_EQ(unscramble_text("9" + s), "password"); // an odd front character is ignored
    // At most 199 bytes are scrambled and at most 399 come back.
    std::string long_text(250, 'z');
    // 250 bytes are cut to 199 before scrambling, and 199 × 2 = 398 characters.
    EXPECT_EQ(scramble_text(long_text).size(), 398u);
    EXPECT_EQ(unscramble_text(scramble_text(long_text)), std::string(199, 'z'));
    // 900 input characters come back capped at 399 bytes.
    EXPECT_EQ(unscramble_text(std::string(900, '7')).size(), 399u);
}

TEST(Charsets, EveryOfferedNameOpensAndUnknownNamesFail) {
    AppFixture f;
    ASSERT_GE(charset_names().size(), 12u);
    // The first offered name is the default charset's display name.
    EXPECT_STREQ(charset_names()[0].display, default_charset);
    for (const auto& name : charset_names())
        EXPECT_EQ(set_charset(f.app, name.display), 0) << name.display;
    EXPECT_EQ(set_charset(f.app, "Klingon (pIqaD)"), -1);
    EXPECT_EQ(set_charset(f.app, ""), -1);
    // The last good translation stays after a failure.
    EXPECT_EQ(to_display_charset(f.app, "plain"), "plain");
    EXPECT_TRUE(f.app.translation.active());
}

TEST(Charsets, TranslateBothWays) {
    struct Case {
        const char* set;
        std::string wire;
        std::string utf8;
    };
    // Each row pairs a set with wire bytes and their UTF-8 form, and the two must convert into
    // each other.
    for (const auto& c : {Case{"Western European (ISO 8859-1)", "caf\xE9", "caf\xC3\xA9"},
                          {"Cyrillic (KOI8-R)", "\xF0\xD2\xC9", "\xD0\x9F\xD1\x80\xD0\xB8"},
                          {"Central European (ISO 8859-2)", "\xB1", "\xC4\x85"},
                          {"Unicode (UTF-8)", "\xC3\xA9", "\xC3\xA9"}}) {
        AppFixture f;
        ASSERT_EQ(set_charset(f.app, c.set), 0);
        EXPECT_EQ(to_display_charset(f.app, c.wire), c.utf8) << c.set;
        EXPECT_EQ(from_display_charset(f.app, c.utf8), c.wire) << c.set;
    }
}

TEST(Charsets, FailuresAndOverlongTextsStayBounded) {
    AppFixture f;
    // Before a set is chosen texts pass unchanged.
    EXPECT_EQ(to_display_charset(f.app, "caf\xE9"), "caf\xE9");
    ASSERT_EQ(set_charset(f.app, default_charset), 0);
    EXPECT_EQ(from_display_charset(f.app, ""), "");
    // Not representable in Latin-1: the text comes back as it was.
    EXPECT_EQ(from_display_charset(f.app, "\xE2\x82\xAC 5"), "\xE2\x82\xAC 5");
    // Output stops at 4999 bytes, on a whole character.
    std::string out = to_display_charset(f.app, std::string(3000, '\xE9'));
    // 3000 single-byte characters each become two bytes. The 4999-byte limit holds 2499 whole
    // characters, 4998 bytes, so no character is split.
    EXPECT_EQ(out.size(), 4998u);
    EXPECT_EQ(out.substr(out.size() - 2), "\xC3\xA9");
    ASSERT_EQ(set_charset(f.app, "Unicode (UTF-8)"), 0);
    // Invalid input under the UTF-8 set comes back unchanged.
    EXPECT_EQ(to_display_charset(f.app, "bad \xFF"), "bad \xFF");
}
