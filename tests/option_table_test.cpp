// The options of the four programs, one row each: its line in the program's
// help and a mistake in it, refused in the words every program shares.
// The rows are the programs' whole option tables: an option added to a
// program without its row here fails the count of the help's option lines.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tracemark {
namespace {

using testing::ProgramRun;
using testing::runProgramBeside;
using testing::ScratchDir;

// One row of the option table: the program to run, the start of its option line in that program's
// help, the arguments that hold a mistake, and the words of that mistake as the program's error
// output gives them after "program: ".
struct OptionRow {
    const char* program;
    const char* synopsis;  // as the help shows it; nullptr: a mistake of no one option
    // Passed to the program exactly as listed, so a row can test either "NAME VALUE" or
    // "NAME=VALUE", and also an option left without a value at the end.
    std::vector<std::string> args;
    const char* mistake;
};

// clang-format off
const OptionRow kRows[] = {
    {"tracemark", "--leads N", {"--leads", "21", "a.txt"}, "--leads takes a whole number from 1 to 20, not '21'"},
    {"tracemark", "--seconds S", {"--seconds=+0"}, "--seconds takes a whole number from 1 to 30, not '+0'"},
    {"tracemark", "--ratio R", {"--ratio", "0.1x"}, "--ratio takes a number, not '0.1x'"},
    {"tracemark", "--ratio auto", {"--ratio", "Auto"}, "--ratio takes a number, not 'Auto'"},
    {"tracemark", "--beats FILE", {"a.txt", "--beats"}, "--beats needs a value"},
    {"tracemark", "--queue DIR", {"--queue", "a", "--queue=b"}, "--queue is given twice"},
    {"tracemark", "--queue LIST", {"--queue"}, "--queue needs a value"},
    {"tracemark", "--help", {"--help=yes"}, "--help takes no value"},
    {"tracemark", "--version", {"--version="}, "--version takes no value"},
    {"tracemark", nullptr, {"-h=1"}, "unknown option '-h=1'"},  // only a long option is written NAME=VALUE
    {"tracemark", nullptr, {"--lead", "2"}, "unknown option '--lead'"},

    {"tracemark-batch", "--leads N", {"--leads=0", "a.txt"}, "--leads takes a whole number from 1 to 20, not '0'"},
    {"tracemark-batch", "--seconds S", {"--seconds", "31"}, "--seconds takes a whole number from 1 to 30, not '31'"},
    {"tracemark-batch", "--ratio R", {"--ratio", ""}, "--ratio takes a number, not ''"},
    {"tracemark-batch", "--ratio auto", {"--ratio", "auto1"}, "--ratio takes a number, not 'auto1'"},
    {"tracemark-batch", "--out-dir DIR", {"--out-dir"}, "--out-dir needs a value"},
    {"tracemark-batch", "--beats-out FILE", {"a.txt", "--beats-out"}, "--beats-out needs a value"},
    {"tracemark-batch", "--beats FILE", {"--beats"}, "--beats needs a value"},
    {"tracemark-batch", "--slopes-out FILE", {"--slopes-out"}, "--slopes-out needs a value"},
    {"tracemark-batch", "--force", {"--force=no"}, "--force takes no value"},
    {"tracemark-batch", "-j N", {"-j257"}, "-j takes a whole number from 1 to 256, not '257'"},
    {"tracemark-batch", "--help", {"--help="}, "--help takes no value"},
    {"tracemark-batch", "--version", {"--version=1"}, "--version takes no value"},
    {"tracemark-batch", nullptr, {"-j", "+-2"}, "-j takes a whole number from 1 to 256, not '+-2'"},
    {"tracemark-batch", nullptr, {"a.txt", "-j"}, "-j needs a value"},
    {"tracemark-batch", nullptr, {"--jobs=2"}, "unknown option '--jobs=2'"},

    {"tracemark-export", "--csv FILE", {"--csv="}, "--csv needs a value"},  // no value may be empty
    {"tracemark-export", "--png FILE", {"--png"}, "--png needs a value"},
    {"tracemark-export", "--width PX", {"--width", "6001"}, "--width takes a whole number from 400 to 6000, not '6001'"},
    {"tracemark-export", "--pages FILE", {"--pages", ""}, "--pages needs a value"},
    {"tracemark-export", "--beats-summary FILE", {"--beats-summary="}, "--beats-summary needs a value"},
    {"tracemark-export", "--groups FILE", {"--groups"}, "--groups needs a value"},
    {"tracemark-export", "--cycle-lengths FILE", {"--cycle-lengths="}, "--cycle-lengths needs a value"},
    {"tracemark-export", "--recording REC.txt", {"--recording"}, "--recording needs a value"},
    {"tracemark-export", "--seconds S", {"--seconds", "0"}, "--seconds takes a whole number from 1 to 30, not '0'"},
    {"tracemark-export", "--rule NAME=VALUE", {"--rule", "wide=1"}, "--rule takes small=F, long=F or edge=F, not 'wide=1'"},
    {"tracemark-export", "--help", {"--help=yes"}, "--help takes no value"},
    {"tracemark-export", "--version", {"--version="}, "--version takes no value"},
    {"tracemark-export", "--wfdb DIR/REC", {"--wfdb="}, "--wfdb needs a value"},
    {"tracemark-export", "--source-rate HZ", {"--source-rate", "1000001"},
     "--source-rate takes a whole number from 1 to 1000000, not '1000001'"},
    {"tracemark-export", "--edf FILE.edf", {"--edf"}, "--edf needs a value"},
    {"tracemark-export", "--replay LOG --recording REC.txt PEAKFILE_OUT", {"--replay="}, "--replay needs a value"},
    {"tracemark-export", "--events FILE.tsv", {"--events"}, "--events needs a value"},
    {"tracemark-export", nullptr, {"--rule", "edge=0.04"}, "--rule edge takes a number from 0.05 to 5, not '0.04'"},
    {"tracemark-export", nullptr, {"--svg", "a.svg"}, "unknown option '--svg'"},

    {"tracemark-import", "--list", {"--list=yes"}, "--list takes no value"},
    {"tracemark-import", "--leads LIST", {"--leads", "2-1"}, "--leads: the range '2-1' runs backwards"},
    {"tracemark-import", "--start SECONDS", {"--start", "1.0001"},
     "--start takes seconds from 0 in whole msec (such as 12.5), not '1.0001'"},
    {"tracemark-import", "--seconds S", {"--seconds", "31"}, "--seconds takes a whole number from 1 to 30, not '31'"},
    {"tracemark-import", "--unit mV|uV", {"--unit", "mv"}, "--unit takes mV or uV, not 'mv'"},
    {"tracemark-import", "--name NAME", {"--name="},
     "--name '' does not fit the program's file name answer: 1 to 12 letters, digits, _ and -"},
    {"tracemark-import", "--drives DIR", {"--drives="}, "--drives needs a value"},
    {"tracemark-import", "--force", {"--force=1"}, "--force takes no value"},
    {"tracemark-import", "--bridge MS", {"--bridge", "10001"}, "--bridge takes a whole number from 1 to 10000, not '10001'"},
    {"tracemark-import", "--strict", {"--strict="}, "--strict takes no value"},
    {"tracemark-import", "--annotations NAME", {"--annotations", "../atr"},
     "--annotations takes the annotator's name (such as atr), not '../atr'"},
    {"tracemark-import", "--beat-label TEXT", {"--beat-label="}, "--beat-label needs a value"},
    {"tracemark-import", "--follow-links", {"--follow-links=1"}, "--follow-links takes no value"},
    {"tracemark-import", "--help", {"--help=1"}, "--help takes no value"},
    {"tracemark-import", "--version", {"--version=1"}, "--version takes no value"},
    {"tracemark-import", nullptr, {"a.edf", "--unit"}, "--unit needs a value"},
    {"tracemark-import", nullptr, {"--bridge", "0x10"}, "--bridge takes a whole number from 1 to 10000, not '0x10'"},
    {"tracemark-import", nullptr, {"--bogus", "a.edf"}, "unknown option '--bogus'"},
};
// clang-format on

const char* const kPrograms[] = {"tracemark", "tracemark-batch", "tracemark-export", "tracemark-import"};

/// The help's option lines: two spaces, then a dash and a letter or a second dash.
std::vector<std::string> optionLines(const std::string& help) {
    // Collected in the order they appear in the help, one entry for each qualifying line.
    std::vector<std::string> lines;
    std::istringstream in(help);
    // getline splits on '\n' only. The size check makes line[3] safe to read, so a bare "  -" is
    // dropped. Requiring a non-space at index 3 keeps "  --leads N" but drops "  - note" and any
    // line indented by three or more spaces.
    for (std::string line; std::getline(in, line);)
        if (line.size() > 3 && line.starts_with("  -") && line[3] != ' ') lines.push_back(line);
    return lines;
}

TEST(OptionTable, EveryOptionHasItsLineInTheHelp) {
    ScratchDir folder;
    // Each name is copied into a std::string, so that row.program != program below compares text
    // rather than pointers.
    for (const std::string program : kPrograms) {
        SCOPED_TRACE(program);
        // Only the standard output of "--help" is searched; a run's other fields are ignored here.
        const std::vector<std::string> lines =
            optionLines(runProgramBeside(program, folder.path(), {"--help"}).out);
        // Counts only this program's rows that have a synopsis. Rows with a nullptr synopsis
        // belong to the second test alone.
        std::size_t rows = 0;
        for (const OptionRow& row : kRows) {
            if (row.program != program || !row.synopsis) continue;
            ++rows;
            // An option line matches when it equals two spaces plus the synopsis, or continues
            // after a space. So "--ratio R" matches "  --ratio R  ..." but not "  --ratio auto",
            // and "--beats FILE" does not match "  --beats-out FILE".
            const std::string start = std::string("  ") + row.synopsis;
            bool shown = false;
            for (const std::string& line : lines)
                shown = shown || line == start || line.starts_with(start + " ");
            EXPECT_TRUE(shown) << row.synopsis;
        }
        // Only the counts are compared. A help line with no row makes lines outnumber rows. The
        // check does not prove that each line matched a different row.
        EXPECT_EQ(lines.size(), rows) << "an option of the help has no row here";
    }
}

// Runs every row, including those with a nullptr synopsis, one program run per row, all against
// the same scratch directory.
TEST(OptionTable, EveryProgramWordsAMistakeAlike) {
    ScratchDir folder;
    for (const OptionRow& row : kRows) {
        // Held as a std::string so that the expected error text below can be built with +.
        const std::string program = row.program;
        ProgramRun ran = runProgramBeside(program, folder.path(), row.args);
        // Set after the run, but it still labels every failed expectation below with the program
        // and its argument list.
        SCOPED_TRACE(program + " " + ::testing::PrintToString(row.args));
        // Every mistake must end the run with status 2 and write nothing to standard output.
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        // The error output must be exactly two lines. For example, the "--lead" row expects
        // "tracemark: unknown option '--lead'\nTry 'tracemark --help' for more.\n". Any extra or
        // different text fails the comparison.
        EXPECT_EQ(ran.err, program + ": " + row.mistake + "\nTry '" + program + " --help' for more.\n");
    }
}

}  // namespace
}  // namespace tracemark
