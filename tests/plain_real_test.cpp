#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "answers/list_values.h"

namespace tracemark {
namespace {

/// parsePlainReal on the whole of text: the float, or nothing when it declines.
bool readPlain(const std::string& text, float& value) {
    const char* end = parsePlainReal(text.data(), text.data() + text.size(), value);
    return end == text.data() + text.size();
}

void expectSameAsParseReal(const std::string& text) {
    float plain = 0, full = 0;
    ASSERT_TRUE(readPlain(text, plain)) << text;
    ASSERT_TRUE(parseReal(text, full)) << text;
    ASSERT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(full))
        << text << ": " << plain << " vs " << full;
}

TEST(PlainReal, TakesOnlyPlainDecimalsOfUpToSevenDigits) {
    for (const char* text : {"0", "-0", "-0.0000", "7", "0.0074", "-1.2345", "1234567", "-123456.7",
                             "0.000001", "9999.999", "16777.21"})
        expectSameAsParseReal(text);
    // The whole value syntax decides these (some are numbers, some are not).
    for (const char* text :
         {"",      "-",   ".5", "5.",  "-.5", "+1",  "1e5", "1E5", "2d3", "12345678", "0.0000001",
          "1.2.3", "1,5", "1/", "'1'", "nan", "inf", "1x",  "--1", "1-2", "0x10"}) {
        float value = 42.0f;
        EXPECT_FALSE(readPlain(text, value)) << text;
        EXPECT_EQ(value, 42.0f) << text << " left the value alone";
    }
}

TEST(PlainReal, EndsAtABlankATabOrACarriageReturn) {
    for (const char* text : {"-1.25 7", "-1.25\t7", "-1.25\r"}) {
        float value = 0;
        const std::string line = text;
        const char* end = parsePlainReal(line.data(), line.data() + line.size(), value);
        ASSERT_NE(end, nullptr) << text;
        EXPECT_EQ(end - line.data(), 5) << text;
        EXPECT_EQ(value, -1.25f) << text;
    }
}

TEST(PlainReal, GivesTheFullParsersFloatToTheBit) {
    // Every value of the recordings' own layout, one digit and four decimals, both signs...
    char text[32];
    for (int digits = 0; digits < 100000; ++digits) {
        std::snprintf(text, sizeof text, "%d.%04d", digits / 10000, digits % 10000);
        expectSameAsParseReal(text);
        std::snprintf(text, sizeof text, "-%d.%04d", digits / 10000, digits % 10000);
        expectSameAsParseReal(text);
    }
    // ...and random digits of every length, with the point anywhere among them.
    std::mt19937 random(14);
    for (int n = 0; n < 200000; ++n) {
        const int count = 1 + int(random() % 7);
        std::string digitsText;
        for (int k = 0; k < count; ++k) digitsText += char('0' + random() % 10);
        const int point = int(random() % count);  // digits before it; 0 means no point
        const std::string sign = random() % 2 ? "-" : "";
        expectSameAsParseReal(point == 0
                                  ? sign + digitsText
                                  : sign + digitsText.substr(0, point) + "." + digitsText.substr(point));
    }
}

}  // namespace
}  // namespace tracemark
