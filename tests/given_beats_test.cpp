// Beats given instead of detected: the file's rules, and the batch and the
// program marking at them as "c" marks at the detected ones.

#include "peaks/given_beats.h"

#include <gtest/gtest.h>

#include "control/program_options.h"
#include "results/calculation.h"
#include "results/peak_file.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::ScratchDir;

TEST(GivenBeats, TheFilesRules) {
    // clang-format off
    struct Case { const char* content; std::vector<int32_t> beats; const char* refusal; } cases[] = {
        {"500\n1300\n", {500, 1300}, nullptr},
        {"1300\n500\n500\n", {500, 1300}, nullptr},                 // sorted, each once
        {"# expert beats\n\n 500 \r\n1299.6\n", {500, 1300}, nullptr}, // comments, blanks, CR, decimals rounded
        {"1\n10000", {1, 10000}, nullptr},                            // the first and the last msec
        {"", {}, nullptr},                                            // no beats: no rows
        {"0\n", {}, "line 1: '0' lies outside the recording (1 to 10000 msec)"},
        {"500\n10001\n", {}, "line 2: '10001' lies outside the recording (1 to 10000 msec)"},
        {"500\n5OO\n", {}, "line 2: '5OO' is not a time in msec"},
        {"500 600\n", {}, "line 1: '500 600' is not a time in msec"},
        {"nan\n", {}, "line 1: 'nan' is not a time in msec"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const GivenBeats given = parseGivenBeats(c.content, 10000);
        EXPECT_EQ(given.refusal.value_or(""), c.refusal ? c.refusal : "") << c.content;
        if (!c.refusal) {
            EXPECT_EQ(given.timesMs, c.beats) << c.content;
        }
    }
    std::string many;
    for (int t = 1; t <= 200; ++t) many += std::to_string(t * 100) + "\n";
    EXPECT_EQ(parseGivenBeats(many, 30000).refusal.value_or(""),
              "200 beats, more than the 199 a recording holds");
}

TEST(GivenBeats, TheCalculationMarksEachGivenBeat) {
    auto store = testing::newStore();
    store->leadCount = 1;
    store->recordSeconds = 2;
    store->sampleCount = 2000;
    store->wave(700, 1) = 1.0f;   // the largest value near the beat at 650
    store->wave(1420, 1) = 1.0f;  // near the beat at 1400
    useGivenBeats(*store, {650, 1400});
    EXPECT_EQ(store->beatTimes(1), 1400);
    EXPECT_EQ(store->beatTimes(2), 650);
    EXPECT_EQ(store->beatTimes(3), 0);
    NoLines discarded;
    calculatePeakR(*store, discarded);
    EXPECT_EQ(store->peakRowCount, 3);
    EXPECT_EQ(store->peakR(2, 1), 700.0f);
    EXPECT_EQ(store->peakR(3, 1), 1420.0f);
}

TEST(GivenBeats, TheBatchMarksAtTheBeatsOfTheFile) {
    ScratchDir dir;
    const fs::path recording = dir.write("rec.txt", testing::regularBeats(false));
    // Three of the twelve beats (500, 1300, ..., 9300), one given 10 msec late.
    const fs::path beats = dir.write("rec.beats.txt", "1310\n2900\n5300\n");
    const testing::ProgramRun ran = testing::runProgramBeside(
        "tracemark-batch", dir.path(), {"--beats", beats.string(), recording.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(contentOf(dir.path() / "recpr.csv"),
              "  4\n"
              "      0.,      0.,\n"
              // Lead 1 peaks on line 1301 (the value of 1300 msec after the first line); lead 2, lead 1
              // upside down, is at its largest from the start of the window, 100 msec before the beat.
              "   1301.,   1210.,\n"
              "   2901.,   2800.,\n"
              "   5301.,   5200.,\n");
    // The metadata beside the marks says where their beats came from.
    EXPECT_NE(
        contentOf(dir.path() / "recpr.json").find("\"beats\": \"given by " + beats.string() + " (3 beats)\""),
        std::string::npos)
        << contentOf(dir.path() / "recpr.json");
    // clang-format off
    struct Case { std::vector<std::string> args; const char* err; } refused[] = {
        {{"--beats", beats.string(), recording.string(), recording.string()}, "--beats takes exactly one recording"},
        {{"--beats", beats.string(), "--ratio", "auto", recording.string()}, "--beats gives the beats: --ratio auto"},
        {{"--beats", beats.string(), "--beats-out", beats.string(), recording.string()},
         "--beats-out names the beats file"},
    };
    // clang-format on
    for (const Case& c : refused) {
        const testing::ProgramRun mistake = testing::runProgramBeside("tracemark-batch", dir.path(), c.args);
        EXPECT_EQ(mistake.status, 2);
        EXPECT_NE(mistake.err.find(c.err), std::string::npos) << mistake.err;
    }
    const fs::path bad = dir.write("bad.txt", "1300\n99999\n");
    const testing::ProgramRun failed = testing::runProgramBeside(
        "tracemark-batch", dir.path(), {"--force", "--beats", bad.string(), recording.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(
        failed.err.find(bad.string() + ": line 2: '99999' lies outside the recording (1 to 10000 msec)"),
        std::string::npos)
        << failed.err;
}

TEST(GivenBeats, TheProgramTakesThemForOneRecording) {
    const auto parse = [](std::vector<std::string> args) {
        args.insert(args.begin(), "tracemark");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        return parseProgramOptions(static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_EQ(parse({"--beats", "b.txt", "a.txt"}).beats, "b.txt");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--beats", "b.txt", "a.txt", "c.txt"},
          std::vector<std::string>{"--beats", "b.txt", "--ratio", "auto", "a.txt"}}) {
        EXPECT_THROW(parse(args), CommandLineMistake) << args[2];
    }
}

}  // namespace
}  // namespace tracemark
