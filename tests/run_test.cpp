#include "control/run.h"

#include <gtest/gtest.h>

#include <algorithm>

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

/// Every command of the menu, run once between the chart and the exit: the
/// chart is redrawn after it exactly when the rule says so. A command added to
/// the menu needs its case here.
TEST(MenuRedraw, EveryCommandFollowsTheRule) {
    struct Case {
        const char* what;
        std::vector<ScriptStep> steps;  // from the menu's answer to the command's end
        bool redrawn;
        bool unsaved = false;  // the command leaves marks unsaved: the exit asks to save them
    };
    auto lines = [](std::vector<std::string> texts) {
        std::vector<ScriptStep> steps;
        for (std::string& text : texts) steps.push_back(ScriptStep::line(std::move(text)));
        return steps;
    };
    std::vector<ScriptStep> pickAccepted = lines({"d"});
    pickAccepted.push_back(ScriptStep::click(kLeftPress, 75));  // sample 500, near the beat at 501
    pickAccepted.push_back(ScriptStep::line("y"));
    pickAccepted.push_back(ScriptStep::click(kRightPress, 0));  // closes the three-lead view
    std::vector<ScriptStep> pickDeclined = lines({"d"});
    pickDeclined.push_back(ScriptStep::click(kLeftPress, 75));
    pickDeclined.push_back(ScriptStep::line("n"));
    std::vector<ScriptStep> correction = lines({"r"});
    for (int page = 1; page <= 4; ++page) correction.push_back(ScriptStep::click(kRightPress, 10));
    correction.push_back(ScriptStep::line("n"));  // the save question that ends the correction
    std::vector<ScriptStep> correctionUpper = correction;
    correctionUpper.front() = ScriptStep::line("R");
    // The overview, after "c" has filled the marks; (48, 32) is the top-left cell's corner.
    std::vector<ScriptStep> overviewBack = lines({"c", "y", "m"});
    overviewBack.push_back(ScriptStep::click(kRightPress, 400, 200));
    std::vector<ScriptStep> overviewToCorrection = lines({"c", "y", "M"});
    overviewToCorrection.push_back(ScriptStep::click(kLeftPress, 48, 32));
    overviewToCorrection.push_back(ScriptStep::key(ChartKey::Escape));
    overviewToCorrection.push_back(ScriptStep::line("n"));  // the save question that ends the correction

    // clang-format off
    const Case cases[] = {
        {"s",  lines({"s", "n"}), false},
        {"S",  lines({"S", "y"}), false},
        {"o",  lines({"o", "n"}), false},
        {"O",  lines({"O", "y"}), false},
        {"r",  correction,        false},
        {"R",  correctionUpper,   false},
        {"c",  lines({"c", "y"}), true, true},
        {"C",  lines({"C", "n"}), true},
        {"d accepted", pickAccepted, true},
        {"d declined", pickDeclined, false},
        {"an unknown answer", lines({"q"}), true},
        {"a blank-padded unknown answer", lines({"ss"}), true},
        {"a",  lines({"a", "0.5"}), true},
        {"A",  lines({"A", "/"}),   true},
        {"m without marks", lines({"m"}), false},  // the line saying so stays
        {"m and a right click", overviewBack, true, true},
        {"M and a click on a cell", overviewToCorrection, false, true},
    };
    // clang-format on

    // The menu as a redraw leaves it: the menu line, and the added commands' line when there is one.
    std::vector<std::string> menu = {kMenu};
    std::string added;
    for (const MenuCommand& command : menuCommands()) {
        if (!command.label || command.queueOnly) continue;  // a queue's commands: QueueOfRecordings
        added += added.empty() ? " " : ",";
        added += command.label;
    }
    if (!added.empty()) menu.push_back(added);
    menu.push_back("x");

    for (const MenuCommand& command : menuCommands()) {
        if (command.after == AfterCommand::Exit) continue;  // ExitInEitherCase
        bool covered = false;
        for (const Case& c : cases) covered = covered || c.what[0] == command.letter;
        EXPECT_TRUE(covered) << "no case for the command " << command.letter;
    }
    for (const Case& c : cases) {
        ScratchDir drives;
        drives.write("d/data/map/abc.txt", shortRecording());
        DriveRoot root(drives.path());
        auto store = newStore();
        ScriptedConsole console;
        console.script.addLines({"y", "y", "abc", "2", "1"});
        ScriptedChart chart;
        for (const ScriptStep& step : c.steps) chart.script.add(step);
        chart.script.addLines({"x"});
        if (c.unsaved) chart.script.addLines({"n"});
        EXPECT_EQ(runProgram(*store, console, chart), 0) << c.what;
        EXPECT_TRUE(chart.script.empty()) << c.what;
        // The window is cleared for every redraw, so after one the menu is
        // the first text on it; without one the command's lines stay above.
        std::vector<std::string> shown = chart.textLines;
        if (c.unsaved) shown.resize(std::min(shown.size(), menu.size()));  // before the exit's question
        bool redrawn = shown == menu;
        EXPECT_EQ(redrawn, c.redrawn) << c.what;
    }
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

TEST_F(Run, ExitAsksToSaveOnlyWhileMarksAreUnsaved) {
    const std::string question = " いいですか? <y/n>";
    struct Case {
        std::vector<std::string> answers;
        int questions;  // save questions asked
        bool saved;
    } cases[] = {
        {{"x"}, 0, false},                           // nothing calculated: ends at once
        {{"c", "y", "x", "n"}, 1, false},            // "n" ends without saving
        {{"c", "y", "x", "y"}, 1, true},             // "y" saves, then ends
        {{"c", "y", "s", "y", "x"}, 1, true},        // saved: x ends at once
        {{"c", "y", "s", "n", "x", "n"}, 2, false},  // a declined save leaves them unsaved
        {{"c", "n", "x"}, 0, false},                 // a declined calculation changes nothing
        // A load replaces the marks by saved ones: x ends at once.
        {{"c", "y", "s", "y", "c", "y", "o", "y", "x"}, 1, true},
        {{"c", "y", "o", "y", "x", "n"}, 1, false},  // a load that finds no file leaves them unsaved
    };
    for (const Case& c : cases) {
        ScratchDir drives;
        drives.write("d/data/map/abc.txt", shortRecording());
        DriveRoot root(drives.path());
        auto fresh = newStore();
        ScriptedConsole dialogue;
        dialogue.script.addLines({"y", "y", "abc", "2", "1"});
        ScriptedChart window;
        window.script.addLines(c.answers);
        EXPECT_EQ(runProgram(*fresh, dialogue, window), 0) << c.answers.size();
        EXPECT_TRUE(window.script.empty()) << c.answers.size();
        EXPECT_EQ(count(window.script.transcript, question), c.questions) << c.answers.size();
        EXPECT_EQ(std::filesystem::exists(drives.path() / "d/data/map/abcpr.csv"), c.saved)
            << c.answers.size();
        EXPECT_FALSE(window.isOpen);
    }
}

TEST_F(Run, ACorrectionPressLeavesTheMarksUnsaved) {
    chart.script.addLines({"r"});
    chart.script.add(ScriptStep::click(kLeftPress, 300));
    for (int page = 0; page < 4; ++page) chart.script.add(ScriptStep::click(kRightPress, 10));
    chart.script.addLines({"n", "x", "n"});  // the correction's save question, then the exit's
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_EQ(count(chart.script.transcript, " いいですか? <y/n>"), 2);
}

TEST_F(Run, AFailedSaveOnExitKeepsTheRunGoing) {
    std::filesystem::create_directory(drives_.path() / "d/data/map/abcpr.csv");  // cannot be replaced
    chart.script.addLines({"c", "y", "x", "y", "x", "n"});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_EQ(count(chart.script.transcript, kMenu), 3);
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Run, ClosingTheChartWindowAfterASaveJustEnds) {
    chart.script.addLines({"c", "y", "s", "y"});
    chart.script.add(ScriptStep::endOfInput());
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(console.script.empty());
    EXPECT_EQ(count(console.script.transcript, " いいですか? <y/n>"), 0);
}

TEST(RunOnTheSample, PickedBeatIsReportedByALaterCalculation) {
    ScratchDir drives;
    std::filesystem::create_directories(drives.path() / "d/data/map");
    std::filesystem::copy_file(std::filesystem::path(TRACEMARK_SAMPLE),
                               drives.path() / "d/data/map/sample.txt");
    DriveRoot root(drives.path());
    auto store = newStore();
    ScriptedConsole console;
    console.script.addLines({"y", "y", "sample", "12", "10"});
    ScriptedChart chart;
    chart.script.addLines({"d"});
    chart.script.add(ScriptStep::click(kLeftPress, 435));  // sample 2900, next to the beat at 2901
    chart.script.addLines({"y"});
    chart.script.add(ScriptStep::click(kRightPress, 0));  // closes the three-lead view
    chart.script.addLines({"c", "y", "s", "y", "o", "y", "x"});
    EXPECT_EQ(runProgram(*store, console, chart), 0);
    EXPECT_TRUE(chart.script.empty());

    const std::vector<std::string>& c = console.script.transcript;
    EXPECT_NE(std::find(c.begin(), c.end(), " 選択した点（msec）        2901"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), " nlead        2901"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), " na          13"), c.end());  // 12 beats and the empty row
    const std::vector<std::string>& t = chart.script.transcript;
    EXPECT_NE(
        std::find(t.begin(), t.end(), " peakRデータd:\\data\\map\\samplepr.csv         を読込みました。"),
        t.end());
    EXPECT_EQ(store->peakRowCount, 13);
}

TEST_F(Run, AddedCommandsHaveASecondMenuLine) {
    chart.script.addLines({"a", "0.5", "x"});
    EXPECT_EQ(run(), 0);
    const std::vector<std::string>& t = chart.script.transcript;
    ASSERT_EQ(count(t, kMenu), 2);
    // Under the menu line every time, the added commands.
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] == kMenu) {
            EXPECT_EQ(t[i + 1], " 振幅比変更(a),peakR一覧(m)");
        }
    }
    EXPECT_EQ(chart.clearCount, 2);  // "a" redraws the chart with the new beats
    EXPECT_EQ(store->amplitudeRatio, 0.5f);
    // The console says where to type once the chart window opens, and the beats "a" found.
    const std::vector<std::string>& c = console.script.transcript;
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.end()[-2], " これからのコマンドと答えはチャートウィンドウで入力してください。");
    EXPECT_EQ(c.back().rfind(" 振幅比0.5で検出した心拍数", 0), 0u);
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
