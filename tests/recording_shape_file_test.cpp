// The shape read off a recording's text by its quick count of values against
// the whole value syntax, and read off its file in pieces against the text.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "answers/list_values.h"
#include "recording/recording_shape.h"
#include "test_support.h"

namespace tracemark {
namespace {

using namespace testing;

/// The values of a line as the reader's scanner counts them.
int32_t scannedValues(std::string_view line) {
    ListScanner scanner(line);
    int32_t count = 0;
    for (ListItem item = scanner.next();
         item.kind == ListItem::Kind::Value || item.kind == ListItem::Kind::Null; item = scanner.next())
        ++count;
    return count;
}

/// A line of characters from the value syntax and others, mostly plain values.
std::string randomLine(std::mt19937& random) {
    static const char kCharacters[] = " \t\r0123456789.-+eEx,/'\"";
    std::uniform_int_distribution<int> length(0, 70), pick(0, sizeof kCharacters - 2), often(0, 9);
    std::string line;
    for (int n = length(random); n > 0; --n)
        line.push_back(often(random) < 8 ? "0 1.5 -2 "[n % 9] : kCharacters[pick(random)]);
    return line;
}

TEST(RecordingFitQuick, CountsTheValuesOfEveryLineAsTheScannerDoes) {
    std::mt19937 random(36);
    for (int round = 0; round < 20000; ++round) {
        std::string line = randomLine(random);
        // Two lines of the same count fit; a ragged second line names its count.
        RecordingFit fit = fitRecording("1 2 3\n" + line + "\n");
        int32_t expected = scannedValues(line);
        if (expected == 0 || expected == 3) {
            EXPECT_EQ(fit.valuesPerLine, 3) << line;
            EXPECT_NE(fit.status, RecordingFit::Status::Ragged) << line;
        } else {
            ASSERT_EQ(fit.status, RecordingFit::Status::Ragged) << '"' << line << '"';
            EXPECT_EQ(fit.valuesOnLine, expected) << '"' << line << '"';
        }
    }
}

TEST(RecordingFitFile, FitsAsTheTextDoes) {
    ScratchDir scratch;
    std::string oneSecond, longLine(200000, '7');
    for (int i = 0; i < 1000; ++i) oneSecond += "0.1 -0.25 3\n";
    const std::string contents[] = {
        oneSecond + oneSecond + "1 2",               // a last line without its end
        oneSecond + "\n\n" + oneSecond + oneSecond,  // empty lines
        oneSecond + longLine + "\n" + oneSecond,     // a line longer than a piece
        std::string(),                               // nothing
        oneSecond + "1 2\n" + oneSecond,             // ragged
    };
    const std::string path = (scratch.path() / "rec.txt").string();
    for (const std::string& content : contents)
        for (int32_t leads : {0, 2})
            for (int32_t seconds : {0, 1}) {
                std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
                FileResult error;
                RecordingFit fromFile = fitRecordingFile(path, leads, seconds, 1 << 26, error);
                RecordingFit fromText = fitRecording(content, leads, seconds);
                ASSERT_TRUE(error.ok());
                EXPECT_EQ(fromFile.status, fromText.status);
                EXPECT_EQ(fromFile.leadCount, fromText.leadCount);
                EXPECT_EQ(fromFile.seconds, fromText.seconds);
                EXPECT_EQ(fromFile.lines, fromText.lines);
                EXPECT_EQ(fromFile.line, fromText.line);
                EXPECT_EQ(fromFile.valuesOnLine, fromText.valuesOnLine);
            }
    FileResult error;
    fitRecordingFile((scratch.path() / "missing.txt").string(), 0, 0, 1 << 26, error);
    EXPECT_FALSE(error.ok());
    fitRecordingFile(scratch.path().string(), 0, 0, 1 << 26, error);
    EXPECT_FALSE(error.ok()) << "a folder is no recording";
}

}  // namespace
}  // namespace tracemark
