#include <gtest/gtest.h>

#include <algorithm>

#include "control/run.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

const char* const kMenu = " 保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)";

/// A 2-lead, 1-second recording with a few steep falls on lead 1.
std::string shortRecording() {
    std::string text;
    for (int i = 1; i <= 1000; ++i) {
        int phase = i % 250;
        float value = phase < 20 ? 1.0f - 0.1f * phase : 0.0f;
        text += std::to_string(value) + " " + std::to_string(-value) + "\n";
    }
    return text;
}

class Run : public ::testing::Test {
protected:
    Run() : root_(drives_.path()) {
        drives_.write("d/data/map/abc.txt", shortRecording());
        console.script.addLines({"y", "y", "abc", "2", "1"});
    }
    int run() { return runProgram(*store, console, chart); }
    int count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    ScratchDir drives_;
    DriveRoot root_;

public:
    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedConsole console;
    ScriptedChart chart;
};

TEST_F(Run, MenuRedrawsOnlyAfterCommandsThatAskForIt) {
    chart.script.addLines({"zz", "SS", "x"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(count(chart.script.transcript, kMenu), 3);
    EXPECT_EQ(chart.clearCount, 3);  // first chart, then after each unrecognised answer
    EXPECT_FALSE(chart.isOpen);
    EXPECT_TRUE(chart.script.empty());
}

TEST_F(Run, UnlistedDStartsTracePicking) {
    chart.script.addLines({"d"});
    chart.script.add(ScriptStep::click(kRightPress, 10));
    chart.script.addLines({"n", "x"});  // declined: back to the menu without a redraw
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(count(chart.script.transcript, " 選択する波形の線の近くをClick"), 1);
    EXPECT_EQ(chart.clearCount, 1);
}

TEST_F(Run, ClosingTheChartWindowOffersToSaveTheMarks) {
    chart.script.addLines({"c", "y"});
    chart.script.add(ScriptStep::endOfInput());  // the window manager closes the window
    console.script.addLines({"y"});
    EXPECT_EQ(run(), 0);
    const std::vector<std::string>& t = console.script.transcript;
    EXPECT_EQ(t.end()[-3], " いいですか? <y/n>");
    EXPECT_EQ(t.back(), " peakRデータd:\\data\\map\\abcpr.csv            を保存しました。");
    EXPECT_TRUE(std::filesystem::exists(drives_.path() / "d/data/map/abcpr.csv"));
}

TEST_F(Run, ClosingTheChartWindowWithoutMarksJustEnds) {
    chart.script.add(ScriptStep::endOfInput());
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(chart.closeCount, 1);
    EXPECT_TRUE(console.script.empty());
}

TEST_F(Run, ExitInEitherCase) {
    chart.script.addLines({"X"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Run, ClosedConsoleEndsTheRunWithFailure) {
    console = ScriptedConsole();
    console.script.addLines({"y", "y"});
    console.script.add(ScriptStep::endOfInput());
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(chart.openCount, 0);
}

}  // namespace
}  // namespace tracemark
