// The import's fast value text against the general formatter and against the C
// library's own fixed notation, over the values a record gives (steps of an
// ADC times a gain), random doubles of every size, halves and their neighbours.

#include "control/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "control/import_command.h"

namespace tracemark {
namespace {

/// printf's fixed notation, without the sign of a value that rounds to zero.
std::string printfText(double value, int decimals) {
    char buffer[512];
    int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer, static_cast<std::size_t>(length));
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

/// The fast text when it is given, else the general one; both checked against
/// printf. fast counts the values the fast text took.
void expectSameText(double value, int decimals, int& fast) {
    std::string expected = printfText(value, decimals);
    ASSERT_EQ(formatValue(value, decimals), expected) << value;
    char buffer[kExactValueRoom];
    if (char* end = writeValueExactly(buffer, value, decimals)) {
        ++fast;
        ASSERT_LE(end - buffer, static_cast<std::ptrdiff_t>(kExactValueRoom));
        ASSERT_EQ(std::string(buffer, end), expected) << value << " with " << decimals << " decimals";
    }
}

TEST(ValueText, WritesWhatTheGeneralFormatterWrites) {
    int recordFast = 0, recordValues = 0, ignored = 0;
    // clang-format off
    const double fixed[] = {0.0, -0.0, 1.5, -0.2445, -0.00001, 0.00005, -0.00005, 0.03125, -0.03125,
                            0.5, 2.5, 999.99995, 1e9, -1e9, 1e-300, -1e-300, 5e-324, 1e20, 562949953421311.0,
                            0.1, 0.7, 1.0 / 3, -2.0 / 3, 123456.789012345};
    // clang-format on
    for (double value : fixed)
        for (int decimals = 1; decimals <= 15; ++decimals) expectSameText(value, decimals, ignored);
    std::mt19937_64 random(36);
    std::uniform_int_distribution<int> code(-40000, 40000), places(1, 15), exponent(-30, 40);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double gains[] = {200.0, 2000.0, 1000.0, 65535.0 / 2000, 32.7675, 1.0 / 0.0048828125, 11.0};
    for (int round = 0; round < 200000; ++round) {
        int decimals = places(random);
        double value;
        switch (round % 4) {
            case 0: {  // an ADC step in mV or uV, with the decimals the import gives that step
                double step = 1.0 / gains[round / 4 % 7] * (round / 4 % 3 == 0 ? 1000.0 : 1.0);
                value = (code(random) - 1024.0) * step;
                decimals = decimalsFor(step);
                break;
            }
            case 1:  // any double of a sensible size
                value = std::ldexp(unit(random), exponent(random));
                break;
            case 2: {  // a half of the last decimal, and its neighbours
                double half = (code(random) + 0.5) / std::pow(10.0, decimals % 8);
                decimals = decimals % 8;
                if (decimals == 0) decimals = 1, half = (code(random) + 0.5) / 10;
                value = std::nextafter(half, round % 3 == 0 ? 0.0 : round % 3 == 1 ? 1e300 : half);
                break;
            }
            default:  // exact binary fractions, whose halves are exact ties
                value = code(random) / 64.0;
        }
        bool fromRecord = round % 4 == 0;
        expectSameText(value, decimals, fromRecord ? recordFast : ignored);
        recordValues += fromRecord;
    }
    EXPECT_GT(recordFast, recordValues * 99 / 100) << "the fast text should take nearly every record value";
    char buffer[kExactValueRoom];
    EXPECT_EQ(writeValueExactly(buffer, std::nan(""), 4), nullptr);
    EXPECT_EQ(writeValueExactly(buffer, 1.0, 0), nullptr);
}

TEST(ValueText, RecordingTextIsTheLinesOfTheGeneralFormatter) {
    // A value past the fast text's range and many rows make the buffer grow.
    std::vector<std::vector<double>> columns = {{}, {}, {}};
    std::vector<int> decimals = {4, 6, 12};
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        double row[] = {(i - 2500) * 0.005, i % 97 == 0 ? 1e20 : -i * 0.000025, i * 1e-9 - 3e-6};
        for (std::size_t k = 0; k < 3; ++k) {
            columns[k].push_back(row[k]);
            if (k) expected += ' ';
            expected += formatValue(row[k], decimals[k]);
        }
        expected += "\n";
    }
    EXPECT_EQ(RecordingText(columns, decimals, 5000).text(), expected);
    EXPECT_EQ(RecordingText(columns, decimals, 0).text(), "");
}

}  // namespace
}  // namespace tracemark
