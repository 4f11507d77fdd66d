#include <gtest/gtest.h>

#include "core/text.h"

using namespace quavern;

TEST(FormatThousands, GroupsOfThreeFromTheRight) {
    struct Case { long long value; const char* text; };
    for (auto c : {Case{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"},
                   {3456789, "3,456,789"}}) {
        EXPECT_EQ(format_thousands(c.value), c.text) << c.value;
    }
}

TEST(Scrambler, RoundTripsEveryByte) {
    EXPECT_EQ(scramble_text("abc"), "<3<2<1");
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    for (std::size_t at = 0; at < all.size(); at += 150) {
        std::string part = all.substr(at, 150);
        EXPECT_EQ(unscramble_text(scramble_text(part)), part);
    }
}
