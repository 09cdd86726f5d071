/*
 * Checks fitRecording, which counts a recording text's values per line and its whole seconds, then
 * weighs them against the leads and seconds a caller gives, where zero means not given. A table of
 * cases pairs each text and given pair with the expected status, lead count and seconds, or, for a
 * ragged text, the line's number and its count of values. Each case runs fitRecording once and
 * compares all five fields. A second test checks that a mismatch still reports what the file
 * holds.
 */
#include "recording/recording_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace tracemark {
namespace {

using Status = RecordingFit::Status;

/// lines lines of the same values line, each with its end.
std::string repeated(const std::string& line, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += line + "\n";
    return text;
}

// Values 1.5, 2.5 and so on up to the given count, separated by single spaces, so valuesLine(3) is
// "1.5 2.5 3.5".
std::string valuesLine(int values) {
    std::string line;
    for (int j = 1; j <= values; ++j) line.append(j > 1 ? " " : "").append(std::to_string(j)).append(".5");
    return line;
}

TEST(RecordingFit, LeadsAndSecondsReadOffTheText) {
    // 2500 lines at 1000 lines a second make 2 whole seconds; the half second left over is
    // dropped.
    const std::string clean = repeated("0.1 -0.2 0.3", 2500);
    const std::string withEmptyLines =
        std::string("\n").append(repeated("1 2", 500)).append("\n \n").append(repeated("1 2", 500));
    const std::string withHeader = std::string("time lead1\n").append(repeated("1 2", 1000));
    std::string ragged = clean;
    ragged.replace(ragged.find('\n', 20 * 13) + 1, 12, "0.1 -0.2    ");  // line 22: two values
    struct Case {
        const char* what;
        std::string content;
        int32_t givenLeads, givenSeconds;
        Status status;
        int32_t leadCount, seconds;          // Ok
        int32_t line = 0, valuesOnLine = 0;  // Ragged
    };
    // clang-format off
    const Case cases[] = {
        {"clean file: 3 leads, 2500 lines are 2 whole seconds", clean, 0, 0, Status::Ok, 3, 2},
        {"commas, tabs and CR LF line ends count as the reader reads them",
         repeated("1,2\t3 ,4\r", 1000), 0, 0, Status::Ok, 4, 1},
        {"two commas in a row are a (null) value", repeated("1,,3", 1000), 0, 0, Status::Ok, 3, 1},
        {"empty lines are skipped, as the reader skips them",
         withEmptyLines, 0, 0, Status::Ok, 2, 1},
        {"a last line without its end still counts",
         repeated("1 2", 1999).append("1 2"), 0, 0, Status::Ok, 2, 2},
        {"a last line cut short is a ragged line",
         repeated("1 2", 1999).append("1"), 0, 0, Status::Ragged, 0, 0, 2000, 1},
        {"ragged line: its number and its values", ragged, 0, 0, Status::Ragged, 0, 0, 22, 2},
        {"ragged, but both given: the reader decides", ragged, 3, 2, Status::Ok, 3, 2, 22, 2},
        {"an empty file", "", 0, 0, Status::Empty, 0, 0},
        {"a file of empty lines", "\n\r\n  \n", 0, 0, Status::Empty, 0, 0},
        {"an empty file with both given: the reader reports it", "", 2, 1, Status::Ok, 2, 1},
        {"more than 20 values", repeated(valuesLine(21), 1000), 0, 0, Status::TooManyLeads, 0, 0},
        {"more than 20 values, the first 20 given", repeated(valuesLine(21), 1000), 20, 0, Status::Ok, 20, 1},
        {"exactly 20 values", repeated(valuesLine(20), 1000), 0, 0, Status::Ok, 20, 1},
        {"30 999 lines are 30 whole seconds", repeated("1", 30999), 0, 0, Status::Ok, 1, 30},
        {"more than 30 000 lines: 31 seconds", repeated("1", 31000), 0, 0, Status::TooLong, 0, 0},
        {"more than 30 000 lines, the first 30 s given", repeated("1", 31000), 0, 30, Status::Ok, 1, 30},
        {"less than one second", repeated("1 2", 999), 0, 0, Status::TooShort, 0, 0},
        {"fewer leads given than the lines hold: the first ones", clean, 2, 0, Status::Ok, 2, 2},
        {"more leads given than the lines hold", clean, 4, 0, Status::MoreLeadsThanFile, 0, 0},
        {"fewer seconds given than the lines make", clean, 0, 1, Status::Ok, 3, 1},
        {"more seconds given than the lines make", clean, 0, 3, Status::MoreSecondsThanFile, 0, 0},
        {"both given and matching", clean, 3, 2, Status::Ok, 3, 2},
        {"a header of words has its values too", withHeader, 0, 0, Status::Ok, 2, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Fields a case leaves out default to zero, so Ok cases also check that line and
        // valuesOnLine stay zero.
        const RecordingFit fit = fitRecording(c.content, c.givenLeads, c.givenSeconds);
        EXPECT_EQ(fit.status, c.status) << c.what;
        EXPECT_EQ(fit.leadCount, c.leadCount) << c.what;
        EXPECT_EQ(fit.seconds, c.seconds) << c.what;
        EXPECT_EQ(fit.line, c.line) << c.what;
        EXPECT_EQ(fit.valuesOnLine, c.valuesOnLine) << c.what;
    }
}

TEST(RecordingFit, SaysWhatTheFileHolds) {
    // Five leads asked of three-value lines fail, yet the fit still reports the 3 values and 1500
    // lines it read.
    const RecordingFit fit = fitRecording(repeated("1 2 3", 1500), 5, 0);
    EXPECT_EQ(fit.status, Status::MoreLeadsThanFile);
    EXPECT_EQ(fit.valuesPerLine, 3);
    EXPECT_EQ(fit.lines, 1500);
}

}  // namespace
}  // namespace tracemark
