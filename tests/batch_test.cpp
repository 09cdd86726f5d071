/*
 * Tests the batch command that marks recordings without the interactive window. The first tests
 * cover the peak file's name and the text written for beats and slopes. The rest run the command
 * either as a separate program or in this process with its standard output and error sent to
 * files, then compare exit status, messages and written files. The expected statuses are 0 when
 * every recording was marked or kept, 1 when any recording failed, and 2 when the command line is
 * refused before any recording is touched. A fixture gives most of these tests three copies of the
 * sample in a scratch folder.
 */
#include "control/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/run.h"
#include "platform/scripted.h"
#include "recording/file_paths.h"
#include "results/batch_files.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

// ---------------------------------------------------------------- the files besides the peakR file

TEST(PeakFileFor, TakesTheRecordingsNameWithoutTxt) {
    // clang-format off
    struct Case {
        const char* recording;
        const char* outDir;
        // Expected name: the recording's name with only a trailing lowercase ".txt" dropped and
        // "pr.csv" appended. It is placed in outDir when outDir is not empty, whether or not
        // outDir ends in a slash.
        const char* peakFile;
    } cases[] = {
        {"/data/map/abc.txt", "", "/data/map/abcpr.csv"},
        {"abc.txt", "", "abcpr.csv"},
        {"abc.TXT", "", "abc.TXTpr.csv"},  // only ".txt" is the recording's own ending
        {"abc", "", "abcpr.csv"},
        {"/data/map/abc.txt", "/out", "/out/abcpr.csv"},
        {"/data/map/abc.txt", "/out/", "/out/abcpr.csv"},
        {"abc.txt", "out", "out/abcpr.csv"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(peakFileFor(c.recording, c.outDir), c.peakFile) << c.recording;
}

// The store holds beat times latest first and ends the list at the first 0 entry. The formatter
// prints them earliest first, one per line.
TEST(FormatBeatTimes, AscendingOnePerLine) {
    auto store = newStore();
    store->beatTimes(1) = 1300;
    store->beatTimes(2) = 800;
    store->beatTimes(3) = 300;
    // Entry 4 is never set, so it stays 0 in a new store and ends the list before entry 5.
    store->beatTimes(5) = 99;  // after the ending 0: not a beat
    EXPECT_EQ(formatBeatTimes(*store), "300\n800\n1300\n");
    // With no beats the result is an empty string, not a lone newline.
    EXPECT_EQ(formatBeatTimes(*newStore()), "");
}

TEST(FormatSlopes, ReadsBackToTheSameFloats) {
    auto store = newStore();
    store->leadCount = 3;
    store->sampleCount = 2;
    // Values whose decimal form must be written with enough digits to read back exactly, among
    // them a negative zero and values at the edges of the float range.
    const float values[] = {0.1f, 1.0f / 3.0f, -1.17549435e-38f, 16777217.0f, -0.0f, 3.40282347e38f};
    // deriv is indexed (sample, lead): k = 4 lands in deriv(2, 2), so with 3 leads and 2 samples
    // the six values fill two lines of three.
    for (int k = 0; k < 6; ++k) store->deriv(k / 3 + 1, k % 3 + 1) = values[k];
    std::string text = formatSlopes(*store);
    // Two newlines means one line per sample.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    std::istringstream in(text);
    for (float expected : values) {
        std::string word;
        in >> word;
        float back = std::strtof(word.c_str(), nullptr);
        // Compared bit for bit, because == would take -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << word;
    }
}

// ---------------------------------------------------------------- the command

using Ran = testing::ProgramRun;

/// Runs the batch command built beside this test binary, in folder.
Ran runBatchProgram(const fs::path& folder, std::vector<std::string> args) {
    // A separate process, so its exit and its output go through the real program entry.
    return testing::runProgramBeside("tracemark-batch", folder, std::move(args));
}

/// Runs the batch command's logic in this process, its standard output and
/// error going to files in folder.
Ran runBatchHere(const fs::path& folder, std::vector<std::string> args) {
    // argv[0] is the program name, as the real entry would receive it.
    args.insert(args.begin(), "tracemark-batch");
    std::vector<char*> argv;
    // data() gives a writable pointer into each string; args outlives argv, so the pointers stay
    // valid for the call.
    for (std::string& arg : args) argv.push_back(arg.data());
    // A real argv ends with a null pointer after the last argument.
    argv.push_back(nullptr);
    fs::path out = folder / "stdout", err = folder / "stderr";
    // Flushes what is already buffered so it goes to the old descriptors, not into the files.
    std::fflush(stdout);
    std::fflush(stderr);
    // Keeps copies of the original descriptors 1 and 2 so they can be put back afterwards.
    int savedOut = dup(1), savedErr = dup(2);
    int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(outFd, 1);
    dup2(errFd, 2);
    Ran ran;
    ran.status = runBatch(static_cast<int>(args.size()), argv.data());
    // Flushes runBatch's buffered output into the files before descriptors 1 and 2 point back at
    // the originals.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    // Closing the saved copies and the file descriptors leaves descriptors 1 and 2 as they were
    // before the call.
    for (int fd : {outFd, errFd, savedOut, savedErr}) close(fd);
    // Read only after the descriptors are closed, so every written byte is in the files.
    ran.out = contentOf(out);
    ran.err = contentOf(err);
    return ran;
}

const fs::path kSample = fs::path(TRACEMARK_SAMPLE);

/// The sample's first lines, then lines that break it.
std::string brokenSample(int keptLines, const std::string& tail) {
    std::istringstream in(contentOf(kSample));
    std::string text, line;
    // Keeps at most keptLines whole lines, each ending in a newline. The tail is added verbatim,
    // so it can add a bad line or nothing at all.
    for (int n = 0; n < keptLines && std::getline(in, line); ++n) text += line + "\n";
    return text + tail;
}

// Each test gets its own scratch folder holding a.txt, b.txt and c.txt, all copies of the sample.
// at() gives a name's full path in it.
class BatchOnTheSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kSample)) << "the build writes the sample";
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) fs::copy_file(kSample, dir() / name);
    }
    fs::path dir() const { return scratch.path(); }
    std::string at(const char* name) const { return (dir() / name).string(); }

    ScratchDir scratch;
};

TEST_F(BatchOnTheSample, WritesWhatTheCalculationAndSaveCommandsWrite) {
    // No --out-dir is given, so the peak file apr.csv goes beside a.txt.
    Ran ran = runBatchProgram(dir(), {"--leads", "12", "--seconds", "10", at("a.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "tracemark-batch: 1 marked, 0 kept, 0 failed\n");  // a run of one says so too

    // The interactive program on the same recording: "c", "y", then "s", "y", then "x".
    fs::create_directories(dir() / "d/data/map");
    fs::copy_file(kSample, dir() / "d/data/map/sample.txt");
    // The interactive run reads d/data/map/sample.txt under the scratch folder while DriveRoot
    // holds that folder.
    DriveRoot drives(dir());
    auto store = newStore();
    ScriptedConsole console;
    console.script.addLines({"y", "y", "sample", "12", "10"});
    ScriptedChart chart;
    chart.script.addLines({"c", "y", "s", "y", "x"});
    ASSERT_EQ(runProgram(*store, console, chart), 0);
    // Every scripted key was used, so the program went through c, y, s, y and x, and did not stop
    // early.
    EXPECT_TRUE(chart.script.empty());

    // Both runs name the peak file by the same rule, so apr.csv and samplepr.csv are compared.
    EXPECT_EQ(contentOf(dir() / "apr.csv"), contentOf(dir() / "d/data/map/samplepr.csv"));
}

TEST_F(BatchOnTheSample, ParallelRunsWriteTheSameFiles) {
    fs::create_directories(dir() / "one");
    fs::create_directories(dir() / "two");
    for (const char* jobs : {"1", "2"}) {
        // Jobs "1" write into the folder one, jobs "2" into two.
        std::string outDir = at(jobs[0] == '1' ? "one" : "two");
        Ran ran = runBatchHere(dir(), {"-j", jobs, "--leads", "12", "--seconds", "10", "--out-dir", outDir,
                                       at("a.txt"), at("b.txt"), at("c.txt")});
        EXPECT_EQ(ran.status, 0) << ran.err;
        // No progress line when standard error is no terminal: only the summary.
        EXPECT_EQ(ran.err, "tracemark-batch: 3 marked, 0 kept, 0 failed\n");
    }
    for (const char* name : {"apr.csv", "bpr.csv", "cpr.csv"}) {
        // Checking that the file is not empty keeps two missing or empty files from passing as
        // equal.
        EXPECT_FALSE(contentOf(dir() / "one" / name).empty()) << name;
        EXPECT_EQ(contentOf(dir() / "one" / name), contentOf(dir() / "two" / name)) << name;
    }
}

TEST_F(BatchOnTheSample, ABadRecordingAmongGoodOnes) {
    // Only 100 of the 10000 lines that 12 leads over 10 s need (1000 lines a second).
    std::ofstream(dir() / "short.txt") << brokenSample(100, "");
    std::ofstream(dir() / "word.txt") << brokenSample(4, "0.1 0.2 x\n");
    std::string flat;
    for (int i = 1; i <= 10000; ++i) flat += "0 0 0 0 0 0 0 0 0 0 0 0\n";
    std::ofstream(dir() / "flat.txt") << flat;
    Ran ran =
        runBatchHere(dir(), {"-j", "2", "--leads", "12", "--seconds", "10", at("a.txt"), at("short.txt"),
                             at("word.txt"), at("missing.txt"), at("flat.txt"), at("b.txt")});
    EXPECT_EQ(ran.status, 1);
    // The per-file notes follow the command-line order even with two jobs. The summary counts a
    // and b as marked and the other four as failed.
    EXPECT_EQ(ran.err, at("short.txt") + ": ends after line 100\n" +        //
                           at("word.txt") + ": not a number at line 5\n" +  //
                           at("missing.txt") + ": cannot be opened (No such file or directory)\n" +
                           at("flat.txt") + ": no data (leads 1 to 3 are flat from 100 to 1000 msec)\n" +
                           "tracemark-batch: 2 marked, 0 kept, 4 failed\n");
    EXPECT_TRUE(fs::exists(dir() / "apr.csv"));
    EXPECT_TRUE(fs::exists(dir() / "bpr.csv"));
    // A failed recording leaves no peak file behind.
    for (const char* name : {"shortpr.csv", "wordpr.csv", "missingpr.csv", "flatpr.csv"})
        EXPECT_FALSE(fs::exists(dir() / name)) << name;
}

/// The first leads of the sample's first lines: a recording of another size.
std::string sampleCut(int leads, int lines) {
    std::istringstream in(contentOf(kSample));
    std::string text, line;
    for (int n = 0; n < lines && std::getline(in, line); ++n) {
        std::istringstream values(line);
        std::string value;
        for (int j = 0; j < leads && values >> value; ++j) text.append(j ? " " : "").append(value);
        text.push_back('\n');
    }
    return text;
}

TEST_F(BatchOnTheSample, ReadsLeadsAndSecondsOffRecordingsOfDifferentSizes) {
    std::ofstream(dir() / "two.txt") << sampleCut(2, 3000);   // 2 leads, 3 s
    std::ofstream(dir() / "five.txt") << sampleCut(5, 7500);  // 5 leads, 7 whole seconds
    for (const char* out : {"inferred", "explicit"}) fs::create_directories(dir() / out);
    // No --leads or --seconds: each recording's values per line and line count decide them. The
    // explicit runs below must then give the same files.
    Ran ran = runBatchHere(
        dir(), {"-j", "2", "--out-dir", at("inferred"), at("a.txt"), at("two.txt"), at("five.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "tracemark-batch: 3 marked, 0 kept, 0 failed\n");
    const struct {
        const char* name;
        const char* leads;
        const char* seconds;
    } explicitRuns[] = {{"a", "12", "10"}, {"two", "2", "3"}, {"five", "5", "7"}};
    for (const auto& run : explicitRuns) {
        const std::string recording = at(run.name) + ".txt";
        ran = runBatchHere(
            dir(), {"--leads", run.leads, "--seconds", run.seconds, "--out-dir", at("explicit"), recording});
        EXPECT_EQ(ran.status, 0) << ran.err;
        const std::string peakFile = std::string(run.name) + "pr.csv";
        EXPECT_FALSE(contentOf(dir() / "explicit" / peakFile).empty()) << peakFile;
        EXPECT_EQ(contentOf(dir() / "inferred" / peakFile), contentOf(dir() / "explicit" / peakFile))
            << peakFile;
    }
}

TEST_F(BatchOnTheSample, ARecordingWhoseSizeCannotBeReadOffFailsAlone) {
    std::ofstream(dir() / "ragged.txt") << sampleCut(12, 1500) + sampleCut(11, 1);
    std::ofstream(dir() / "empty.txt") << "\n";
    std::ofstream(dir() / "wide.txt") << sampleCut(12, 1000);
    // The sizes are read off each file, so the two bad files fail on their own while b.txt is
    // still marked.
    Ran ran = runBatchHere(dir(), {at("ragged.txt"), at("empty.txt"), at("b.txt")});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, at("ragged.txt") + ": line 1501 holds 11 values, the lines before it 12\n" +
                           at("empty.txt") + ": holds no values\n" +
                           "tracemark-batch: 1 marked, 0 kept, 2 failed\n");
    // A value given is checked against what the recording holds.
    ran = runBatchHere(dir(), {"--leads", "13", at("wide.txt")});
    EXPECT_EQ(ran.err, at("wide.txt") + ": 12 values a line, fewer than --leads 13\n" +
                           "tracemark-batch: 0 marked, 0 kept, 1 failed\n");
    // Two seconds need 2000 lines and wide.txt has 1000; the lead count is still read off the
    // file.
    ran = runBatchHere(dir(), {"--seconds", "2", at("wide.txt")});
    EXPECT_EQ(ran.err, at("wide.txt") + ": 1000 lines, fewer than --seconds 2\n" +
                           "tracemark-batch: 0 marked, 0 kept, 1 failed\n");
    EXPECT_EQ(ran.status, 1);
}

TEST_F(BatchOnTheSample, WritesBeatsAndSlopesOfOneRecording) {
    Ran ran = runBatchHere(dir(), {"--leads", "12", "--seconds", "10", "--beats-out", at("beats"),
                                   "--slopes-out", at("slopes"), at("a.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::string slopes = contentOf(dir() / "slopes");
    // One line per sample (10 s at 1000 a second), each with 12 values separated by 11 spaces.
    EXPECT_EQ(std::count(slopes.begin(), slopes.end(), '\n'), 10000);
    std::string firstLine = slopes.substr(0, slopes.find('\n'));
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), ' '), 11);
    EXPECT_TRUE(fs::exists(dir() / "beats"));
}

/// Ten seconds of three equal leads: a beat every 800 msec from 500, falling at 0.05 a msec, and
/// after every other beat a T wave falling 0.4 times as steeply 300 msec later.
std::string beatsWithTWaves() {
    std::vector<float> wave(10000, 0.0f);
    auto ramp = [&](int from, int to, float startValue, float endValue) {
        // Both ends are inclusive. For example, ramp(480, 500, 0, 1) sets sample 490 to 0.5.
        for (int i = from; i <= to; ++i)
            wave[i] = startValue + (endValue - startValue) * (i - from) / (to - from);
    };
    // Beats at 500 + 800k for k = 0 to 11 (500 to 9300), so there are twelve R waves.
    for (int beat = 500, k = 0; beat < 9800; beat += 800, ++k) {
        ramp(beat - 20, beat, 0.0f, 1.0f);
        ramp(beat, beat + 20, 1.0f, 0.0f);
        // The comma joins both T-wave ramps under the if, so only even k get a T wave: 0.4 over 20
        // msec after its peak, against 1 over 20 msec after a beat.
        if (k % 2 == 0) ramp(beat + 240, beat + 300, 0.0f, 0.4f), ramp(beat + 300, beat + 320, 0.4f, 0.0f);
    }
    std::string text;
    for (float value : wave) {
        // std::to_string writes six decimals, and the same value goes to each of the three leads.
        const std::string v = std::to_string(value);
        text += v + " " + v + " " + v + "\n";
    }
    return text;
}

TEST_F(BatchOnTheSample, AutoSaysTheRatioOfEachRecordingAndDetectsAtIt) {
    std::ofstream(dir() / "t.txt") << beatsWithTWaves();
    fs::copy_file(kSample, dir() / "a3.txt");
    Ran ran = runBatchHere(dir(), {"-j", "2", "--ratio", "auto", "--leads", "3", "--seconds", "10",
                                   "--out-dir", at("."), at("t.txt"), at("a3.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "tracemark-batch: 2 marked, 0 kept, 0 failed\n");
    // In the order given; the sample's leads 1 to 3 are regular: 0.1.
    const std::string prefix = at("t.txt") + ": ratio ";
    // rfind at position 0 only matches a prefix at the very start of the output.
    ASSERT_EQ(ran.out.rfind(prefix, 0), 0u) << ran.out;
    // The ratio's text runs from the prefix to the next space.
    const std::string ratio = ran.out.substr(prefix.size(), ran.out.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(ran.out, prefix + ratio + " (auto)\n" + at("a3.txt") + ": ratio 0.1 (auto)\n");
    // 0.4 is how steeply the T waves fall compared with the beats.
    EXPECT_GT(std::stof(ratio), 0.4f);  // the T waves are gone
    // The beats are those of the ratio named, one per R wave.
    for (const std::string& given : {std::string("auto"), ratio}) {
        // --force is needed because the auto run above already wrote tpr.csv in the same folder.
        Ran one = runBatchHere(dir(),
                               {"--ratio", given, "--leads", "3", "--seconds", "10", "--force", "--beats-out",
                                at(given == "auto" ? "auto-beats" : "ratio-beats"), at("t.txt")});
        EXPECT_EQ(one.status, 0) << one.err;
    }
    const std::string beats = contentOf(dir() / "auto-beats");
    EXPECT_EQ(beats, contentOf(dir() / "ratio-beats"));
    // One beat per R wave: twelve, and the six T waves are not beats.
    EXPECT_EQ(std::count(beats.begin(), beats.end(), '\n'), 12);
}

// The folder nowhere is never created, so writing the peak file fails with the system's reason.
// That recording counts as failed.
TEST_F(BatchOnTheSample, ANoteForAFileThatCannotBeWritten) {
    Ran ran =
        runBatchHere(dir(), {"--leads", "12", "--seconds", "10", "--out-dir", at("nowhere"), at("a.txt")});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, at("nowhere") + "/apr.csv: cannot be written (No such file or directory)\n" +
                           "tracemark-batch: 0 marked, 0 kept, 1 failed\n");
}

TEST_F(BatchOnTheSample, KeepsAnExistingPeakFileUnlessForced) {
    // Content no calculation would write, so keeping the file shows up as unchanged bytes.
    const std::string corrected = "  1\n   1234.,\n";
    std::ofstream(dir() / "apr.csv") << corrected;
    Ran ran = runBatchHere(dir(), {"--leads", "12", "--seconds", "10", at("a.txt"), at("b.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, at("apr.csv") + ": kept, it exists (--force replaces it)\n" +
                           "tracemark-batch: 1 marked, 1 kept, 0 failed\n");
    EXPECT_EQ(contentOf(dir() / "apr.csv"), corrected);
    // a.txt and b.txt are the same sample, so bpr.csv is what a forced run must write into
    // apr.csv.
    const std::string calculated = contentOf(dir() / "bpr.csv");

    // Asking for the beats makes the run mark the recording: the file is still kept.
    ran = runBatchHere(dir(), {"--leads", "12", "--seconds", "10", "--beats-out", at("beats"), at("a.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, at("apr.csv") + ": kept, it exists (--force replaces it)\n" +
                           "tracemark-batch: 0 marked, 1 kept, 0 failed\n");
    EXPECT_EQ(contentOf(dir() / "apr.csv"), corrected);
    EXPECT_FALSE(contentOf(dir() / "beats").empty());

    ran = runBatchHere(dir(), {"--force", "--leads", "12", "--seconds", "10", at("a.txt")});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "tracemark-batch: 1 marked, 0 kept, 0 failed\n");
    EXPECT_EQ(contentOf(dir() / "apr.csv"), calculated);
}

TEST_F(BatchOnTheSample, FilesThatAreNoRecordingsFailAloneAndAtOnce) {
    ASSERT_EQ(mkfifo((dir() / "fifo.txt").c_str(), 0644), 0);
    {
        // The temporary stream creates an empty file and closes it at the end of the statement.
        // resize_file then makes it 100 GiB without writing data.
        std::ofstream(dir() / "huge.txt");
        std::filesystem::resize_file(dir() / "huge.txt", std::uintmax_t{100} << 30);  // sparse
    }
    fs::copy_file(fs::path(TRACEMARK_SOURCE_DIR) / "tests/fixtures/faults/tiny.txt", dir() / "tiny.txt");
    Ran ran = runBatchHere(dir(), {"--leads", "12", "--seconds", "10", at("fifo.txt"), "/dev/zero",
                                   at("huge.txt"), at("a.txt")});
    // The three files that are no recordings fail without stopping the run, and a.txt is still
    // marked.
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, at("fifo.txt") + ": cannot be opened (not a regular file)\n" +
                           "/dev/zero: cannot be opened (not a regular file)\n" + at("huge.txt") +
                           ": cannot be opened (larger than any valid file of its kind)\n" +
                           "tracemark-batch: 1 marked, 0 kept, 3 failed\n");
    EXPECT_TRUE(fs::exists(dir() / "apr.csv"));

    // The fixture is read as one lead over one second.
    ran = runBatchHere(dir(), {"--leads", "1", "--seconds", "1", at("tiny.txt")});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, at("tiny.txt") + ": lead 1 is too large to centre or to take slopes of\n" +
                           "tracemark-batch: 0 marked, 0 kept, 1 failed\n");
    EXPECT_FALSE(fs::exists(dir() / "tinypr.csv"));
}

TEST_F(BatchOnTheSample, ExtraOutputsNeverOverwriteTheRunsFiles) {
    const std::string recording = contentOf(dir() / "a.txt");
    // A link to the recording: the refusal names the file the link leads to.
    fs::create_symlink(dir() / "a.txt", dir() / "link.txt");
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{"--slopes-out", at("a.txt")}, "--slopes-out names the recording " + at("a.txt")},
        {{"--beats-out", at("link.txt")}, "--beats-out names the recording " + at("a.txt")},
        {{"--beats-out", dir().string() + "/./apr.csv"}, "--beats-out names the peakR file " + at("apr.csv")},
        {{"--beats-out", at("same"), "--slopes-out", at("same")},
         "--beats-out and --slopes-out name the same file"},
    };
    for (Case& c : cases) {
        std::vector<std::string> args = {"--leads", "12", "--seconds", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(at("a.txt"));
        Ran ran = runBatchHere(dir(), args);
        // Status 2: the run is refused before any recording is marked, which the last two checks
        // confirm.
        EXPECT_EQ(ran.status, 2) << c.firstLine;
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), "tracemark-batch: " + c.firstLine);
    }
    EXPECT_EQ(contentOf(dir() / "a.txt"), recording);
    EXPECT_FALSE(fs::exists(dir() / "apr.csv"));
}

TEST_F(BatchOnTheSample, TwoRecordingsWritingOneFileAreRefusedWhateverItsName) {
    // cpr.csv is a link to bpr.csv (not there yet): b.txt and c.txt would write one file.
    fs::create_symlink("bpr.csv", dir() / "cpr.csv");
    Ran linked =
        runBatchProgram(dir(), {"--force", "--leads", "12", "--seconds", "10", at("b.txt"), at("c.txt")});
    EXPECT_EQ(linked.status, 2);
    EXPECT_EQ(linked.err.substr(0, linked.err.find('\n')),
              "tracemark-batch: two recordings would write the same file " + at("cpr.csv"));
    // The refusal comes before anything is written.
    EXPECT_FALSE(fs::exists(dir() / "bpr.csv"));

    // The same recording named twice, once through another spelling of its folder.
    const std::string dotted = dir().string() + "/./a.txt";
    Ran twice = runBatchProgram(dir(), {"--leads", "12", "--seconds", "10", at("a.txt"), dotted});
    EXPECT_EQ(twice.status, 2);
    // The message names the peak file as it is spelled for the second recording.
    EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
              "tracemark-batch: two recordings would write the same file " + dir().string() + "/./apr.csv");
}

TEST_F(BatchOnTheSample, AFolderNamedLikeThePeakFileIsNoFile) {
    fs::create_directory(dir() / "apr.csv");
    for (bool force : {false, true}) {
        std::vector<std::string> args = {"--leads", "12", "--seconds", "10", at("a.txt"), at("b.txt")};
        // The folder fails the recording whether or not --force is given, and it is never
        // replaced.
        if (force) args.insert(args.begin(), "--force");
        Ran ran = runBatchProgram(dir(), args);
        EXPECT_EQ(ran.status, 1) << force;
        EXPECT_EQ(ran.err, at("apr.csv") +
                               ": is a folder, not a peakR file\n"
                               "tracemark-batch: 1 marked, 0 kept, 1 failed\n")
            << force;
        EXPECT_TRUE(fs::is_directory(dir() / "apr.csv"));
        // Removing bpr.csv makes the forced pass start from the same folder as the first pass.
        fs::remove(dir() / "bpr.csv");
    }
}

TEST(BatchCommand, RefusesAMistakenCommandLine) {
    // clang-format off
    struct Case {
        std::vector<std::string> args;
        const char* firstLine;
    } cases[] = {
        {{"--leads", "0", "--seconds", "10", "a.txt"}, "--leads takes a whole number from 1 to 20, not '0'"},
        {{"--leads", "21", "--seconds", "10", "a.txt"},
         "--leads takes a whole number from 1 to 20, not '21'"},
        {{"--leads", "12", "--seconds", "31", "a.txt"},
         "--seconds takes a whole number from 1 to 30, not '31'"},
        {{"--leads", "12", "--seconds", "1.5", "a.txt"},
         "--seconds takes a whole number from 1 to 30, not '1.5'"},
        {{"--leads=12", "--seconds=10", "--ratio=abc", "a.txt"}, "--ratio takes a number, not 'abc'"},
        {{"--leads", "12", "--seconds", "10", "-j0", "a.txt"},
         "-j takes a whole number from 1 to 256, not '0'"},
        {{"--leads", "12", "--seconds", "10"}, "no recording given"},
        {{"--leads", "12", "--seconds", "10", "--beats-out", "b", "a.txt", "c.txt"},
         "--beats-out and --slopes-out take exactly one recording"},
        {{"--leads", "12", "--seconds", "10", "--verbose", "a.txt"}, "unknown option '--verbose'"},
        {{"--leads", "12", "--seconds"}, "--seconds needs a value"},
        {{"--leads", "12", "--seconds", "10", "--out-dir", "o", "x/a.txt", "y/a.txt"},
         "two recordings would write the same file o/apr.csv"},
    };
    // clang-format on
    ScratchDir scratch;
    for (const Case& c : cases) {
        // Every case is refused with status 2, and the first line of standard error names the
        // mistake after the program's name.
        Ran ran = runBatchHere(scratch.path(), c.args);
        EXPECT_EQ(ran.status, 2) << c.firstLine;
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), std::string("tracemark-batch: ") + c.firstLine);
    }
}

TEST(BatchCommand, ExplainsItself) {
    ScratchDir scratch;
    // --help writes to standard output and exits with 0. Each topic listed must appear somewhere
    // in the text.
    Ran ran = runBatchProgram(scratch.path(), {"--help"});
    EXPECT_EQ(ran.status, 0);
    for (const char* topic : {"--leads", "--seconds", "--ratio", "auto", "--out-dir", "--beats-out",
                              "--slopes-out", "-j", "--force", "kept", "pr.csv", "discarded", "Exit status"})
        EXPECT_NE(ran.out.find(topic), std::string::npos) << topic;
}

}  // namespace
}  // namespace tracemark
