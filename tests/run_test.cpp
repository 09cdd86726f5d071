#include "control/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/orientation.h"
#include "chart/waveform_chart.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::DriveRoot;
using testing::newStore;
using testing::regularBeats;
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

/// A run of the program on the short recording abc.txt in a drive root of its own, its dialogue
/// answered; the chart's answers are the test's.
struct ShortRun {
    ShortRun() : root(drives.path()) {
        drives.write("d/data/map/abc.txt", shortRecording());
        console.script.addLines({"y", "y", "abc", "2", "1"});
    }
    int run() { return runProgram(*store, console, chart); }

    ScratchDir drives;
    DriveRoot root;
    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedConsole console;
    ScriptedChart chart;
};

int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class Run : public ::testing::Test, public ShortRun {};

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
    // A mark added: a correction that changed nothing would skip the save question.
    std::vector<ScriptStep> correction = lines({"r"});
    correction.push_back(ScriptStep::click(kLeftPress, 300));
    for (int page = 1; page <= 4; ++page) correction.push_back(ScriptStep::click(kRightPress, 10));
    correction.push_back(ScriptStep::line("n"));  // the save question that ends the correction
    std::vector<ScriptStep> correctionUpper = correction;
    correctionUpper.front() = ScriptStep::line("R");
    // The overview, after "c" has filled the marks; (48, 32) is the top-left cell's corner.
    std::vector<ScriptStep> overviewBack = lines({"c", "y", "m"});
    overviewBack.push_back(ScriptStep::click(kRightPress, 400, 200));
    std::vector<ScriptStep> overviewToCorrection = lines({"c", "y", "M"});
    overviewToCorrection.push_back(ScriptStep::click(kLeftPress, 48, 32));
    overviewToCorrection.push_back(
        ScriptStep::click(kLeftPress, 300));  // a change: the save question follows
    overviewToCorrection.push_back(ScriptStep::key(ChartKey::Escape));
    overviewToCorrection.push_back(ScriptStep::line("n"));  // the save question that ends the correction

    // clang-format off
    const Case cases[] = {
        {"s",  lines({"s", "n"}), false},
        {"S",  lines({"S", "y"}), false},
        {"o",  lines({"o", "n"}), false},
        {"O",  lines({"O", "y"}), false},
        {"r",  correction,        false, true},
        {"R",  correctionUpper,   false, true},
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

    // The menu as a redraw leaves it: the menu line and the answer; the added
    // commands' line stands under the chart.
    const std::vector<std::string> menu = {kMenu, "x"};
    std::string added;
    for (const MenuCommand& command : menuCommands()) {
        if (!command.label || command.queueOnly) continue;  // a queue's commands: QueueOfRecordings
        added += added.empty() ? " " : ",";
        added += command.label;
    }

    for (const MenuCommand& command : menuCommands()) {
        if (command.after == AfterCommand::Exit) continue;  // ExitInEitherCase
        bool covered = false;
        for (const Case& c : cases) covered = covered || c.what[0] == command.letter;
        EXPECT_TRUE(covered) << "no case for the command " << command.letter;
    }
    for (const Case& c : cases) {
        ShortRun fresh;
        ScriptedChart& chart = fresh.chart;
        for (const ScriptStep& step : c.steps) chart.script.add(step);
        chart.script.addLines({"x"});
        if (c.unsaved) chart.script.addLines({"n"});
        EXPECT_EQ(fresh.run(), 0) << c.what;
        EXPECT_TRUE(chart.script.empty()) << c.what;
        // The window is cleared for every redraw, so after one the menu is
        // the first text on it; without one the command's lines stay above.
        std::vector<std::string> shown = chart.textLines;
        if (c.unsaved) shown.resize(std::min(shown.size(), menu.size()));  // before the exit's question
        bool redrawn = shown == menu;
        EXPECT_EQ(redrawn, c.redrawn) << c.what;
        if (!added.empty()) {
            EXPECT_EQ(chart.fixedRows[kAddedMenuRow], added) << c.what;
        }
    }
}

TEST_F(Run, ASlashAtTheMenuGivesTheRunsLatestAnswerAgain) {
    // The calculation's "y" is the latest answer: a slash at the menu is "y", no command, so the
    // chart comes back; then "c" and a slash to its question ("c" again) calculate a second time.
    chart.script.addLines({"c", "y", "/", "c", "/", "x", "n"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(count(chart.script.transcript, " 未保存の修正peakRは消去されます。いいですか? <y/n>"), 2);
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
    EXPECT_TRUE(std::filesystem::exists(drives.path() / "d/data/map/abcpr.csv"));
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
        {{"c", "y", "x", "z"}, 1, false},            // so does any other answer but "y"
        {{"c", "y", "x", "y"}, 1, true},             // "y" saves, then ends
        {{"c", "y", "s", "y", "x"}, 1, true},        // saved: x ends at once
        {{"c", "y", "s", "n", "x", "n"}, 2, false},  // a declined save leaves them unsaved
        {{"c", "n", "x"}, 0, false},                 // a declined calculation changes nothing
        // A load replaces the marks by saved ones: x ends at once.
        {{"c", "y", "s", "y", "c", "y", "o", "y", "x"}, 1, true},
        {{"c", "y", "o", "y", "x", "n"}, 1, false},  // a load that finds no file leaves them unsaved
    };
    for (const Case& c : cases) {
        ShortRun fresh;
        ScriptedChart& window = fresh.chart;
        window.script.addLines(c.answers);
        EXPECT_EQ(fresh.run(), 0) << c.answers.size();
        EXPECT_TRUE(window.script.empty()) << c.answers.size();
        EXPECT_EQ(count(window.script.transcript, question), c.questions) << c.answers.size();
        EXPECT_EQ(std::filesystem::exists(fresh.drives.path() / "d/data/map/abcpr.csv"), c.saved)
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
    std::filesystem::create_directory(drives.path() / "d/data/map/abcpr.csv");  // cannot be replaced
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
    // Under the chart, not under the menu line, where it would cover the marks.
    EXPECT_EQ(chart.fixedRows[kAddedMenuRow], " 振幅比変更(a),peakR一覧(m)");
    EXPECT_EQ(count(t, " 振幅比変更(a),peakR一覧(m)"), 0);
    // The question of "a" and its answer go under the chart too.
    EXPECT_NE(std::find(t.begin(), t.end(), " 振幅比(0.1-1.0、autoで自動選択) :"), t.end());
    EXPECT_EQ(chart.answerRows, (std::vector<int>{1, kBelowChartDialogueRow + 1, 1}));
    EXPECT_EQ(chart.clearCount, 2);  // "a" redraws the chart with the new beats
    EXPECT_EQ(store->amplitudeRatio, 0.5f);
    // The console says where to type once the chart window opens, and the beats "a" found: at 0.5
    // only three of the sample's twelve, so the hint follows, naming the ratio auto would take.
    const std::vector<std::string>& c = console.script.transcript;
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c.end()[-3], " これからのコマンドと答えはチャートウィンドウで入力してください。");
    EXPECT_EQ(c.end()[-2].rfind(" 振幅比0.5で検出した心拍数", 0), 0u);
    EXPECT_EQ(c.back(),
              " 検出した心拍が不自然です(心拍数240/分、間隔2のうち短すぎ0・長すぎ0)。"
              "メニューのaでautoと答えると振幅比0.1で検出します。");
}

/// The rows the chart window shows at its last menu, as pixels, top part only.
std::vector<uint32_t> topRows(const PixelCanvas& picture, int rows) {
    return {picture.pixels().begin(), picture.pixels().begin() + rows * picture.width()};
}

TEST_F(Run, AddedTextLeavesEverySpecifiedPixelOfTheMainChart) {
    chart.script.addLines({"zz", "x"});
    EXPECT_EQ(run(), 0);
    // The chart alone, with only the menu line and the typed answer over it.
    ScriptedChart alone;
    ChartState frame;
    ASSERT_TRUE(startChart(*store, frame, alone));
    redrawChart(*store, frame, alone);
    const int chartRows = kBelowChartTop;  // the trace may reach row 299
    EXPECT_EQ(topRows(chart.canvas, chartRows), topRows(alone.canvas, chartRows));
    alone.writeLine(kMenu);
    alone.textLines.push_back("x");
    ASSERT_GT(alone.composed().countColor(0xFFFF00), 0);
    EXPECT_EQ(topRows(chart.composed(), chartRows), topRows(alone.composed(), chartRows));
}

TEST_F(Run, TheAreaUnderTheChartSaysWhatIsShown) {
    chart.script.addLines({"x"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(chart.title, "TRACEMARK — abc.txt");
    EXPECT_EQ(chart.fixedRows[kRecordingRow], " abc.txt  2誘導 1秒  検出した心拍 3  振幅比 0.1");
    EXPECT_NE(chart.fixedRows[kAxisNoteRow].find("4秒より右の印"), std::string::npos);
    // The time axis: a line across the canvas, a tick each second (150 columns), labels under it.
    const PixelCanvas& canvas = chart.canvas;
    for (int x = 0; x < kCanvasWidth; ++x) EXPECT_EQ(canvas.pixel(x, kBelowChartTop), 0x808080u) << x;
    for (int second = 0; second <= 5; ++second) {
        EXPECT_EQ(canvas.pixel(150 * second, kBelowChartTop + 4), 0x808080u) << second;
        EXPECT_EQ(canvas.pixel(150 * second + 1, kBelowChartTop + 4), 0u) << second;
    }
    EXPECT_GT(canvas.countColor(0xC0C0C0), 6 * 20);  // "0 s" to "5 s"
    // The rows left for the added menu line and their dialogues, and the last row, are free.
    for (int row = kAddedMenuRow + 1; row < kTextRows; ++row)
        EXPECT_EQ(chart.fixedRows.count(row), 0u) << row;
}

TEST_F(Run, TheCloseButtonAsksInTheWindowWhileMarksAreUnsaved) {
    const std::string question = " いいですか? <y/n>";
    struct Case {
        const char* what;
        std::vector<std::string> before;  // answers before the close request
        std::vector<std::string> after;   // answers from the question on
        int status;
        int questions;
        bool saved;
    } cases[] = {
        {"nothing to save: ends at once", {}, {}, 0, 0, false},
        {"saved before: ends at once", {"c", "y", "s", "y"}, {}, 0, 1, true},
        {"y saves and ends", {"c", "y"}, {"y"}, 0, 1, true},
        {"n ends without saving", {"c", "y"}, {"n"}, 0, 1, false},
        {"anything else goes back to the menu", {"c", "y"}, {"z", "x", "n"}, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShortRun fresh;
        ScriptedChart& window = fresh.chart;
        window.script.addLines(c.before);
        window.script.add(ScriptStep::closeRequest());
        window.script.addLines(c.after);
        EXPECT_EQ(fresh.run(), c.status);
        EXPECT_TRUE(window.script.empty());
        EXPECT_EQ(count(window.script.transcript, question), c.questions);
        EXPECT_EQ(std::filesystem::exists(fresh.drives.path() / "d/data/map/abcpr.csv"), c.saved);
        EXPECT_FALSE(window.isOpen);
        EXPECT_EQ(count(fresh.console.script.transcript, question), 0) << "the console asks nothing";
        EXPECT_TRUE(fresh.console.script.empty());
    }
}

TEST_F(Run, AnsweringTheCloseButtonReturnsToTheWindowAsItWas) {
    chart.script.addLines({"c", "y", "r"});
    chart.script.add(ScriptStep::click(kLeftPress, 300));  // a mark: unsaved
    chart.script.add(ScriptStep::closeRequest());
    chart.script.addLines({"z"});                          // neither y nor n: back to the page
    chart.script.add(ScriptStep::click(kLeftPress, 300));  // the page still answers the mouse
    chart.script.add(ScriptStep::closeRequest());
    chart.script.addLines({"y"});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_TRUE(std::filesystem::exists(drives.path() / "d/data/map/abcpr.csv"));
    // The question stood under the chart, below the page's lines.
    EXPECT_GT(chart.answerRows.back(), kBelowChartDialogueRow);
    const std::vector<std::string>& t = chart.script.transcript;
    EXPECT_EQ(count(t, " いいですか? <y/n>"), 2);
    EXPECT_EQ(chart.closeRequests, 2);
}

TEST_F(Run, AChartWindowGoneWithUnsavedMarksAndNoConsoleInputSavesNothing) {
    chart.script.addLines({"c", "y"});
    chart.script.add(ScriptStep::endOfInput());  // the window went away by itself
    console.script.add(ScriptStep::endOfInput());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("保存されませんでした"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(drives.path() / "d/data/map/abcpr.csv"));
}

TEST_F(Run, ExitInEitherCase) {
    chart.script.addLines({"X"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Run, TheChartWindowGetsReadyOnceWhileTheFirstQuestionWaitsForItsAnswer) {
    /// The console, noting how often the chart window had got ready by each line and answer.
    struct NotingConsole : ScriptedConsole {
        const ScriptedChart* chart = nullptr;
        std::vector<int> readiedAtLines, readiedAtAnswers;
        void writeLine(std::string_view line) override {
            readiedAtLines.push_back(chart->prepareCount);
            ScriptedConsole::writeLine(line);
        }
        std::optional<std::string> readLine() override {
            readiedAtAnswers.push_back(chart->prepareCount);
            return ScriptedConsole::readLine();
        }
    } noting;
    noting.chart = &chart;
    noting.script.addLines({"y", "y", "abc", "2", "1"});
    chart.script.addLines({"x"});
    EXPECT_EQ(runProgram(*store, noting, chart), 0);
    EXPECT_EQ(chart.prepareCount, 1);
    // The banner and the first question are out before it, and every answer is read after it.
    EXPECT_EQ(noting.readiedAtLines.front(), 0);
    EXPECT_EQ(noting.readiedAtAnswers, std::vector<int>(5, 1));
}

TEST_F(Run, ClosedConsoleEndsTheRunWithFailure) {
    console = ScriptedConsole();
    console.script.addLines({"y", "y"});
    console.script.add(ScriptStep::endOfInput());
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(chart.openCount, 0);
}

TEST(StartUp, HintsAtAutoOnlyWhenTheBeatsLookWrong) {
    for (bool tWaves : {true, false}) {
        ScratchDir drives;
        drives.write("d/data/map/beats.txt", regularBeats(tWaves));
        DriveRoot root(drives.path());
        auto store = newStore();
        ScriptedConsole console;
        ScriptedChart chart;
        console.script.addLines({"y", "y", "beats", "2", "10"});
        chart.script.addLines({"x"});
        EXPECT_EQ(runProgram(*store, console, chart), 0);
        const std::vector<std::string>& c = console.script.transcript;
        auto where = std::find(c.begin(), c.end(),
                               " これからのコマンドと答えはチャートウィンドウで入力してください。");
        ASSERT_NE(where, c.end());
        ASSERT_NE(where, c.begin());
        // Right after the detection, before the chart opens: one line naming the ratio auto takes.
        const bool hinted = where[-1].rfind(" 検出した心拍が不自然です(", 0) == 0;
        EXPECT_EQ(hinted, tWaves) << where[-1];
        if (tWaves) {
            EXPECT_NE(where[-1].find("メニューのaでautoと答えると振幅比0."), std::string::npos) << where[-1];
        }
        EXPECT_EQ(store->amplitudeRatio, 0.1f);  // the hint changes nothing
    }
}

}  // namespace
}  // namespace tracemark
