#include "answers/answers.h"

#include <gtest/gtest.h>

#include "platform/scripted.h"

namespace tracemark {
namespace {

TEST(Answers, TextFieldTakesTheFirstValueOfTheFirstLineWithOne) {
    struct Case {
        std::vector<std::string> lines;
        const char* expected;  // the 10-column answer after reading, starting from "old"
    } cases[] = {
        {{"n"}, "n         "},
        {{"  yes please"}, "yes       "},        // first value only
        {{"", "   ", "\t", "c"}, "c         "},  // lines without a value are skipped
        {{"a,b"}, "a         "},                 // a comma separates
        {{"'ab cd' x"}, "ab cd     "},           // quotes keep blanks
        {{"\"a,b\""}, "a,b       "},             // and commas
        {{"'it''s'"}, "it's      "},             // a doubled quote is one quote
        {{"/"}, "old       "},                   // a slash keeps the field
        {{",x"}, "old       "},                  // so does a null value
        {{"abcdefghijklmno"}, "abcdefghij"},     // cut to the field
        {{"c:"}, "c:        "},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.script.addLines(c.lines);
        FixedText<10> answer("old");
        readText(console, answer);
        EXPECT_EQ(answer.view(), c.expected) << c.lines.back();
        EXPECT_TRUE(console.script.empty());
    }
}

TEST(Answers, Numbers) {
    struct Case {
        const char* typed;
        NumberAnswer result;
        float real;  // value of the real field afterwards (starting at 7)
    } cases[] = {
        {"0.5", NumberAnswer::Read, 0.5f},        {"-1", NumberAnswer::Read, -1.0f},
        {"+1.5e1", NumberAnswer::Read, 15.0f},    {"2.5D-1", NumberAnswer::Read, 0.25f},
        {".5", NumberAnswer::Read, 0.5f},         {"abc", NumberAnswer::NotANumber, 7.0f},
        {"1.5x", NumberAnswer::NotANumber, 7.0f}, {"nan", NumberAnswer::NotANumber, 7.0f},
        {"inf", NumberAnswer::NotANumber, 7.0f},  {"1e39", NumberAnswer::NotANumber, 7.0f},
        {"/", NumberAnswer::Kept, 7.0f},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.script.addLines({c.typed});
        float real = 7.0f;
        EXPECT_EQ(readReal(console, real), c.result) << c.typed;
        EXPECT_EQ(real, c.real) << c.typed;
    }
    ScriptedConsole console;
    console.script.addLines({"12", "12.5", "99999999999", "-3"});
    int32_t n = 0;
    EXPECT_EQ(readInteger(console, n), NumberAnswer::Read);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(readInteger(console, n), NumberAnswer::NotANumber);  // a whole number is needed
    EXPECT_EQ(readInteger(console, n), NumberAnswer::NotANumber);  // beyond 32 bits
    EXPECT_EQ(readInteger(console, n), NumberAnswer::Read);
    EXPECT_EQ(n, -3);
}

TEST(Answers, OneLetterInEitherCase) {
    EXPECT_TRUE(answered(FixedText<10>("n"), 'n'));
    EXPECT_TRUE(answered(FixedText<10>("N"), 'n'));
    EXPECT_FALSE(answered(FixedText<10>("no"), 'n'));  // the whole field counts
    EXPECT_FALSE(answered(FixedText<10>("y"), 'n'));
}

TEST(Answers, ClosedInputEndsTheRead) {
    ScriptedConsole console;
    console.script.add(ScriptStep::endOfInput());
    FixedText<10> answer;
    EXPECT_THROW(readText(console, answer), InputEnded);
}

TEST(Answers, TheRunKeepsOneAnswerThatASlashGivesAgain) {
    forgetLatestAnswer();
    ScriptedConsole console;
    ScriptedChart chart;
    struct Case {
        TextWindow& window;
        const char* line;
        const char* expected;  // the 10-column answer returned
    } cases[] = {
        {chart, "/", "          "},  // blank before any answer
        {console, "y", "y         "},
        {chart, "/", "y         "},  // the latest answer of the run, whichever window took it
        {chart, ",", "y         "},  // as a null value does
        {console, "abcdefghijklmno", "abcdefghij"},
    };
    for (const Case& c : cases) {
        (&c.window == &console ? console.script : chart.script).addLines({c.line});
        EXPECT_EQ(readAnswer(c.window).view(), c.expected) << c.line;
    }
    {
        const LatestAnswerKept kept;
        chart.script.addLines({"n"});
        EXPECT_EQ(readAnswer(chart).view(), "n         ");
    }
    chart.script.addLines({"/"});
    EXPECT_EQ(readAnswer(chart).view(), "abcdefghij");  // the question in between left it as it was
    forgetLatestAnswer();
    chart.script.addLines({"/"});
    EXPECT_EQ(readAnswer(chart).view(), "          ");
}

TEST(Answers, TheEndedInputIsTheWindowsOwn) {
    ScriptedConsole console;
    console.script.add(ScriptStep::endOfInput());
    ScriptedChart chart;
    chart.script.add(ScriptStep::endOfInput());
    struct Case {
        TextWindow& window;
        InputEnded::Source source;
    } cases[] = {{console, InputEnded::Source::Console}, {chart, InputEnded::Source::ChartWindow}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.window.inputSource(), c.source);
        try {
            static_cast<void>(readAnswer(c.window));
            ADD_FAILURE() << "the read went on after the input ended";
        } catch (const InputEnded& ended) {
            EXPECT_EQ(ended.source, c.source);
        }
    }
}

}  // namespace
}  // namespace tracemark
