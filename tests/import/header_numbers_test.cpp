#include "recording/import/header_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace tracemark {
namespace {

TEST(HeaderNumbers, TakeOneLeadingPlusAndTheWholeText) {
    constexpr std::nullopt_t no = std::nullopt;
    struct Case {
        const char* text;
        std::optional<int> whole;       // what it reads as a whole number, if it does
        std::optional<double> decimal;  // what it reads as a finite decimal, if it does
    } cases[] = {
        {"12", 12, 12.0},
        {"+12", 12, 12.0},
        {"-12", -12, -12.0},
        {"+-1", -1, -1.0},  // from_chars then takes the minus: as both readers always did
        {"", no, no},
        {"+", no, no},
        {"-", no, no},
        {"++1", no, no},
        {" 12", no, no},
        {"12 ", no, no},
        {"1.5", no, 1.5},
        {"+.5", no, 0.5},
        {"-2e3", no, -2000.0},
        {"2147483648", no, 2147483648.0},  // past int
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648.0},
        {"inf", no, no},
        {"+nan", no, no},
        {"1e999", no, no},
    };
    for (const Case& c : cases) {
        int whole = 0;
        const bool readWhole = parseWholeNumber(c.text, whole);
        EXPECT_EQ(readWhole ? std::optional<int>(whole) : no, c.whole) << '"' << c.text << '"';
        double decimal = 0;
        const bool readDecimal = parseFiniteDecimal(c.text, decimal);
        EXPECT_EQ(readDecimal ? std::optional<double>(decimal) : no, c.decimal) << '"' << c.text << '"';
    }
}

TEST(HeaderNumbers, WholeNumbersFollowTheirType) {
    int64_t wide = 0;
    EXPECT_TRUE(parseWholeNumber("+9000000000", wide));
    EXPECT_EQ(wide, 9'000'000'000);
    unsigned narrow = 0;
    EXPECT_FALSE(parseWholeNumber("-1", narrow));
}

}  // namespace
}  // namespace tracemark
