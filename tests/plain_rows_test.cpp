// A recording's common line read straight from its text gives exactly what the whole value
// syntax gives, and is left to that syntax whenever it is anything else.

#include "recording/plain_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "answers/list_values.h"
#include "recording/store.h"

namespace tracemark {
namespace {

/// readPlainRow on text followed by a zero byte to stop at: the values, and the length taken
/// (0 when it declines).
std::size_t readRow(const std::string& text, int leads, std::vector<float>& values) {
    const std::string bytes = text + '\0';
    const std::vector<char> buffer(bytes.begin(), bytes.end());  // no room after it, for the sanitizer
    values.assign(static_cast<std::size_t>(leads), 42.0f);
    const char* after = readPlainRow(buffer.data(), buffer.data() + text.size(), leads, values.data(), 1);
    return after ? static_cast<std::size_t>(after - buffer.data()) : 0;
}

/// Whether the first line of text holds leads values that the whole syntax reads, and which.
bool readByTheWholeSyntax(const std::string& text, int leads, std::vector<float>& values) {
    ListScanner scanner(std::string_view(text).substr(0, text.find('\n')));
    values.assign(static_cast<std::size_t>(leads), 0.0f);
    for (float& value : values) {
        const ListItem item = scanner.next();
        if (item.kind != ListItem::Kind::Value || !parseReal(item.text, value)) return false;
    }
    return true;
}

/// When readPlainRow takes the line, the whole syntax reads the same floats to the bit, and the
/// line is taken up to its line end.
void expectTakenAsTheWholeSyntax(const std::string& text, int leads) {
    std::vector<float> plain, whole;
    const std::size_t taken = readRow(text, leads, plain);
    if (taken == 0) {
        for (float value : plain) ASSERT_EQ(value, 42.0f) << text << " left the values alone";
        return;
    }
    ASSERT_EQ(taken, text.find('\n') + 1) << text;
    ASSERT_TRUE(readByTheWholeSyntax(text, leads, whole)) << text;
    for (int j = 0; j < leads; ++j)
        ASSERT_EQ(std::bit_cast<uint32_t>(plain[j]), std::bit_cast<uint32_t>(whole[j]))
            << text << " value " << j + 1;
}

TEST(PlainRows, TakesPlainDecimalsBetweenBlanksAndNothingElse) {
    const struct {
        const char* text;
        int leads;
        bool taken;
    } cases[] = {
        {"1 2\n", 2, true},
        {"-0.0125\t42\r\n", 2, true},
        {"   7   -1.5  \n", 2, true},
        {"1 2 x,,/'\n", 2, true},  // anything after the values read
        {"1234567 -123456.7 0.000001 9999.999\n", 4, true},
        {"-0 -0.0000 0\n", 3, true},
        {"1 2\n3 4\n", 2, true},
        {"1,2\n", 2, false},
        {"1 2", 2, false},  // the line does not end before the text does
        {"1\n2\n", 2, false},
        {"1\r\n", 2, false},
        {"1\n", 2, false},
        {"\n", 1, false},
        {"1e5 2\n", 2, false},
        {"+1 2\n", 2, false},
        {".5 2\n", 2, false},
        {"5. 2\n", 2, false},
        {"-.5 2\n", 2, false},
        {"- 2\n", 2, false},
        {"--1 2\n", 2, false},
        {"1.2.3 2\n", 2, false},
        {"12345678 2\n", 2, false},
        {"0.0000001 2\n", 2, false},
        {"1-2 2\n", 2, false},
        {"nan 2\n", 2, false},
        {"1x 2\n", 2, false},
        {"1 \xB5\n", 2, false},
        {"1.25: 2\n", 2, false},
        {"1.25/ 2\n", 2, false},
        {"'1' 2\n", 2, false},
        {"1 2/\n", 2, false},
    };
    for (const auto& c : cases) {
        std::vector<float> values;
        EXPECT_EQ(readRow(c.text, c.leads, values) != 0, c.taken) << c.text;
        expectTakenAsTheWholeSyntax(c.text, c.leads);
    }
}

TEST(PlainRows, ReadRandomLinesAsTheWholeSyntax) {
    // Numbers of 1 to 9 digits with the point anywhere or nowhere, signs, blank runs, tabs and
    // carriage returns; some lines broken by a stray byte, too few values or no line end.
    std::mt19937 random(25);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string strays[] = {",", "/", ":", "+", ".", "-", "x", "\n", "\xB5", std::string(1, '\0')};
    int taken = 0;
    for (int n = 0; n < 60000; ++n) {
        const int leads = 1 + pick(kMaxLeads);
        std::string text(static_cast<std::size_t>(pick(3)), ' ');
        for (int j = 0; j < leads + pick(3); ++j) {
            if (j) text += pick(4) ? " " : pick(2) ? "\t" : "  \r ";
            if (pick(2)) text += '-';
            const int count = pick(10) ? 1 + pick(7) : 8 + pick(2);
            std::string digits;
            for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + pick(10));
            const int point = pick(count + 1);  // digits before it; 0 or all of them: no point
            text +=
                point == 0 || point == count ? digits : digits.substr(0, point) + "." + digits.substr(point);
        }
        if (pick(8) == 0)
            text.insert(static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)), strays[pick(10)]);
        if (pick(20)) text += pick(4) ? "\n" : "\r\n";
        if (pick(2)) text += "9 9\n";
        std::vector<float> values;
        taken += readRow(text, leads, values) != 0;
        expectTakenAsTheWholeSyntax(text, leads);
    }
    EXPECT_GT(taken, 20000);  // most lines are plain, and taken
}

TEST(PlainRows, EveryPlainLineIsTaken) {
    // The recordings' own layouts: four decimals, both signs, one blank or a tab between.
    std::mt19937 random(3);
    char value[32];
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (int j = 0; j < kMaxLeads; ++j) {
            std::snprintf(value, sizeof value, "%s%.4f",
                          j == 0  ? ""
                          : n % 2 ? "\t"
                                  : " ",
                          (static_cast<double>(random()) / random.max() - 0.5) * 20.0);
            text += value;
        }
        text += n % 3 ? "\n" : "\r\n";
        std::vector<float> values;
        ASSERT_NE(readRow(text, kMaxLeads, values), 0u) << text;
        expectTakenAsTheWholeSyntax(text, kMaxLeads);
    }
}

}  // namespace
}  // namespace tracemark
