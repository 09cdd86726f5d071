// The menu's "a": the beats found again at another amplitude ratio are those
// the batch command finds with --ratio at that value.

#include "control/ratio_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "chart/waveform_chart.h"
#include "control/pipeline.h"
#include "control/startup.h"
#include "platform/scripted.h"
#include "results/batch_files.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::DriveRoot;
using testing::newStoreWithState;
using testing::ScratchDir;

const fs::path kSample = fs::path(TRACEMARK_SAMPLE);

/// The beats the batch command finds in the sample at ratio, as --beats-out writes them.
std::string batchBeats(const ScratchDir& scratch, const std::string& ratio) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "tracemark-batch";
    const fs::path beats = scratch.path() / ("beats" + ratio);
    // Built piece by piece: GCC 12 warns wrongly about "'" + std::string.
    std::string command;
    for (const std::string& word :
         {program.string(), std::string("--leads"), std::string("12"), std::string("--seconds"),
          std::string("10"), std::string("--ratio"), ratio, std::string("--out-dir"), scratch.path().string(),
          std::string("--beats-out"), beats.string(), kSample.string()})
        command.append(" '").append(word).append("'");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testing::contentOf(beats);
}

/// The sample read and analysed through the start-up dialogue, in a drive root of its own.
struct RatioCommand : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kSample)) << "the build writes the sample";
        fs::create_directories(drives.path() / "d/data/map");
        fs::copy_file(kSample, drives.path() / "d/data/map/sample.txt");
        ScriptedConsole console;
        console.script.addLines({"y", "y", "sample", "12", "10"});
        loadAndAnalyseRecording(*store, store->detection, console);
    }

    ScratchDir drives;
    DriveRoot root{drives.path()};
    std::unique_ptr<testing::TestStore> store = newStoreWithState();
};

TEST_F(RatioCommand, FindsTheBeatsTheBatchFindsAtThatRatio) {
    ScriptedChart chart;
    ASSERT_TRUE(startChart(*store, store->chart, chart));
    store->peakR(1, 1) = 123.0f;  // the table waits for the calculation
    store->peakRowCount = 1;
    const std::vector<float> slopes(store->deriv.cells.begin(), store->deriv.cells.end());

    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::string ratio;  // what the batch is given
        int asked;          // times the question was asked
        int outOfRange;     // times the range was named
        std::string consoleLine;
    } cases[] = {
        {"a ratio that finds one beat of twelve",
         {"0.65"},
         "0.65",
         1,
         0,
         " 振幅比0.65で検出した心拍数           1"},
        {"1.0, the top of the range, finds none",
         {"1.0"},
         "1.0",
         1,
         0,
         " 振幅比1で検出した心拍数           0"},
        {"out of range, not a number, then 0.1, the bottom of the range",
         {"1.5", "0.09", "abc", "0.1"},
         "0.1",
         4,
         2,
         " 振幅比0.1で検出した心拍数          12"},
        {"a slash keeps the ratio", {"0.6", "/"}, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        ScriptedChart ask;
        ScriptedConsole log;
        ask.script.addLines(c.answers);
        amplitudeRatioCommand(*store, store->detection, ask, log);
        if (c.answers.back() == "/") {
            // The first answer set 0.6, the slash kept it: the sample gives all twelve beats.
            EXPECT_EQ(store->amplitudeRatio, 0.6f);
            continue;
        }
        EXPECT_TRUE(ask.script.empty()) << c.what;
        EXPECT_EQ(formatBeatTimes(*store), batchBeats(drives, c.ratio)) << c.what;
        const auto& t = ask.script.transcript;
        EXPECT_EQ(std::count(t.begin(), t.end(), " 振幅比(0.1-1.0、autoで自動選択) :"), c.asked) << c.what;
        EXPECT_EQ(std::count(t.begin(), t.end(), " 振幅比は0.1から1.0の範囲で入力してください。"),
                  c.outOfRange)
            << c.what;
        EXPECT_EQ(log.script.transcript, std::vector<std::string>{c.consoleLine}) << c.what;
    }
    EXPECT_EQ(store->peakR(1, 1), 123.0f);
    EXPECT_EQ(store->peakRowCount, 1);
    EXPECT_TRUE(
        std::equal(slopes.begin(), slopes.end(), store->deriv.cells.begin()));  // no new preprocessing
}

TEST_F(RatioCommand, AutoTakesTheRatioTheBatchChoosesAndSaysWhich) {
    const std::string autoBeats = batchBeats(drives, "auto");
    for (const char* answer : {"auto", "AUTO"}) {
        store->amplitudeRatio = 0.65f;  // one beat of twelve, as the last command left it
        detectBeats(*store, store->detection);
        ScriptedChart ask;
        ScriptedConsole log;
        ask.script.addLines({"1.5", answer});
        amplitudeRatioCommand(*store, store->detection, ask, log);
        EXPECT_TRUE(ask.script.empty()) << answer;
        // The sample's twelve regular beats: every ratio up to the steepest beats' finds them all.
        EXPECT_EQ(store->amplitudeRatio, 0.1f) << answer;
        EXPECT_EQ(formatBeatTimes(*store), autoBeats) << answer;
        EXPECT_EQ(log.script.transcript, (std::vector<std::string>{" autoで選んだ振幅比は0.1です。",
                                                                   " 振幅比0.1で検出した心拍数          12"}))
            << answer;
    }
}

}  // namespace
}  // namespace tracemark
