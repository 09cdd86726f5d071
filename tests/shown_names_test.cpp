// File names that are not UTF-8 (any bytes a folder may hold): read by their
// raw bytes, shown in the title, the chart and the console as valid UTF-8
// with each invalid byte written \xHH.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "control/program_options.h"
#include "control/run.h"
#include "platform/scripted.h"
#include "platform/shown_text.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(ShownText, InvalidBytesAreEscapedAndValidTextIsKept) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"abc.txt", "abc.txt"},
        {"心電図.txt", "心電図.txt"},
        {"rec\xff.txt", "rec\\xff.txt"},
        {"\xe5\xbf.txt", "\\xe5\\xbf.txt"},            // a character cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"caf\xe9 \xe5\xbf\x83", "caf\\xe9 心"},       // Latin-1 beside valid UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownUtf8(c.text), c.shown) << c.shown;
        EXPECT_TRUE(isValidUtf8(shownUtf8(c.text))) << c.shown;
    }
}

TEST(ShownText, ARecordingWhoseNameIsNoUtf8IsReadAndShownEscaped) {
    ScratchDir dir;
    std::string text;
    for (int i = 1; i <= 1000; ++i) text += (i % 250 < 20 ? "1.0 -1.0\n" : "0.0 0.0\n");
    const std::string path = dir.write("caf\xe9.txt", text).string();
    const std::string shownPath = shownUtf8(path);
    ASSERT_NE(shownPath, path);
    auto store = testing::newStore();
    ScriptedConsole console;
    ScriptedChart chart;
    chart.script.addLines({"x"});
    ProgramOptions given;
    given.recordings = {path};
    EXPECT_EQ(runGivenRecordings(*store, console, chart, given), 0);
    EXPECT_EQ(chart.title, "TRACEMARK — caf\\xe9.txt");
    const auto& lines = console.script.transcript;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(shownPath) != std::string::npos;
    }));
    for (const std::string& line : lines) EXPECT_TRUE(isValidUtf8(line)) << line;
    for (const std::string& line : chart.script.transcript) EXPECT_TRUE(isValidUtf8(line)) << line;
}

}  // namespace
}  // namespace tracemark
