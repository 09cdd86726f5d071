// Keeping the operator's marks: the lines that say when saved or corrected marks
// are about to be replaced, the recovery file and its offer, the close button's
// failed save, and the metadata file that carries the batch's ratio to the window.

#include "control/marks_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/batch.h"
#include "control/program_options.h"
#include "control/ratio_command.h"
#include "control/run.h"
#include "platform/scripted.h"
#include "results/marks_metadata.h"
#include "results/peak_file.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::newStore;
using testing::regularBeats;
using testing::ScratchDir;

bool anyLineHolds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

/// One run of the program on beats.txt, opened by its path, with the chart's script of the test.
struct PathRun {
    explicit PathRun(const fs::path& folder) : recording((folder / "beats.txt").string()) {
        options.recordings = {recording};
    }
    int run() { return runGivenRecordings(*store, console, chart, options); }

    std::string recording;
    ProgramOptions options;
    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedConsole console;
    ScriptedChart chart;
};

class MarksGuardTest : public ::testing::Test {
protected:
    void SetUp() override { folder.write("beats.txt", regularBeats(true)); }
    fs::path at(const std::string& name) const { return folder.path() / name; }

    /// Saves a corrected peakR file: the calculation's marks and one mark added at 500 msec on lead 1.
    void saveCorrectedFile() {
        PathRun first(folder.path());
        first.chart.script.addLines({"c", "y", "r"});
        first.chart.script.add(ScriptStep::click(kLeftPress, 300));
        first.chart.script.add(ScriptStep::key(ChartKey::Escape));
        first.chart.script.addLines({"y", "x"});
        ASSERT_EQ(first.run(), 0);
        ASSERT_TRUE(first.chart.script.empty());
        ASSERT_TRUE(fs::exists(at("beatspr.csv")));
        corrected = contentOf(at("beatspr.csv"));
        correctedMetadata = contentOf(at("beatspr.json"));
        ASSERT_NE(correctedMetadata.find("\"marks\": \"corrected\""), std::string::npos) << correctedMetadata;
    }

    ScratchDir folder;
    std::string corrected, correctedMetadata;
};

const char* const kRecalculateLoaded = "読み込んだpeakR（beatspr.csv）を計算し直します。";
const char* const kRecalculateChanged = "と手で修正した印を計算し直します。";
const char* const kOverwriteCorrected = "保存先のbeatspr.csvは修正済みのpeakRです。";

TEST_F(MarksGuardTest, ReplacingLoadedOrCorrectedMarksIsSaidFirst) {
    saveCorrectedFile();
    // The marks in the table before the action: calculated over the corrected file, the file as
    // loaded, or loaded and then changed in a correction.
    const std::vector<ScriptStep> calculated = {ScriptStep::line("c"), ScriptStep::line("y")};
    const std::vector<ScriptStep> loaded = {};
    const std::vector<ScriptStep> changed = {ScriptStep::line("r"), ScriptStep::click(kLeftPress, 420),
                                             ScriptStep::key(ChartKey::Escape), ScriptStep::line("n")};
    const auto line = [](const char* text) { return ScriptStep::line(text); };
    struct Case {
        const char* what;
        const std::vector<ScriptStep>& before;
        std::vector<ScriptStep> action;  // to the end of the run
        // How often each added line is shown in the whole run: the first "c" replaces loaded marks, and
        // every save question (the correction's, the exit's) over the corrected file names it.
        int recalculateLoaded, recalculateChanged, overwriteCorrected;
        bool fileKept;  // the corrected file is still on disk, byte for byte
    } cases[] = {
        {"calculated, c", calculated, {line("c"), line("n"), line("x"), line("n")}, 1, 0, 1, true},
        {"loaded, c", loaded, {line("c"), line("n"), line("x")}, 1, 0, 0, true},
        {"loaded and changed, c", changed, {line("c"), line("n"), line("x"), line("n")}, 0, 1, 2, true},
        {"calculated, save", calculated, {line("s"), line("y"), line("x")}, 1, 0, 1, false},
        {"loaded, save", loaded, {line("s"), line("n"), line("x")}, 0, 0, 0, true},  // nothing would be lost
        {"loaded and changed, save", changed, {line("s"), line("n"), line("x"), line("n")}, 0, 0, 3, true},
        {"calculated, close button", calculated, {ScriptStep::closeRequest(), line("n")}, 1, 0, 1, true},
        {"loaded, close button", loaded, {ScriptStep::closeRequest()}, 0, 0, 0, true},  // nothing unsaved
        {"loaded and changed, close button", changed, {ScriptStep::closeRequest(), line("n")}, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(at("beatspr.csv"), std::ios::binary) << corrected;
        std::ofstream(at("beatspr.json"), std::ios::binary) << correctedMetadata;
        fs::remove(at("beatspr.log"));  // the file was set by hand: no edit log leads to it
        PathRun run(folder.path());
        for (const ScriptStep& step : c.before) run.chart.script.add(step);
        for (const ScriptStep& step : c.action) run.chart.script.add(step);
        EXPECT_EQ(run.run(), 0);
        EXPECT_TRUE(run.chart.script.empty());
        const std::vector<std::string>& t = run.chart.script.transcript;
        const std::pair<const char*, int> added[] = {{kRecalculateLoaded, c.recalculateLoaded},
                                                     {kRecalculateChanged, c.recalculateChanged},
                                                     {kOverwriteCorrected, c.overwriteCorrected}};
        for (const auto& [text, times] : added) {
            const auto holds = [&](const std::string& shown) {
                return shown.find(text) != std::string::npos;
            };
            EXPECT_EQ(std::count_if(t.begin(), t.end(), holds), times) << text;
            // The line comes right above the question it belongs to, whose text stays as it is.
            for (auto added = std::find_if(t.begin(), t.end(), holds); added != t.end();
                 added = std::find_if(added + 1, t.end(), holds)) {
                ASSERT_NE(added + 1, t.end());
                EXPECT_TRUE(added[1] == " 未保存の修正peakRは消去されます。いいですか? <y/n>" ||
                            added[1].rfind(" peakRデータを", 0) == 0)
                    << added[1];
            }
        }
        EXPECT_EQ(contentOf(at("beatspr.csv")) == corrected, c.fileKept);
        EXPECT_FALSE(fs::exists(at("beatspr.csv.recovery"))) << "every unsaved change was answered";
    }
}

TEST_F(MarksGuardTest, AnUnsavedCorrectionSurvivesTheRunAndIsOfferedBack) {
    // A correction whose window goes away with the console's input gone too: nothing can be saved.
    PathRun lost(folder.path());
    lost.chart.script.addLines({"c", "y", "r"});
    lost.chart.script.add(ScriptStep::click(kLeftPress, 300));
    lost.chart.script.add(ScriptStep::click(kRightPress, 10));
    lost.chart.script.add(ScriptStep::click(kLeftPress, 100));
    lost.chart.script.add(ScriptStep::endOfInput());
    lost.console.script.add(ScriptStep::endOfInput());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lost.run(), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(at("beatspr.csv")));
    const std::string table = formatPeakFile(*lost.store);
    EXPECT_EQ(contentOf(at("beatspr.csv.recovery")), table);

    struct Case {
        const char* answer;
        bool restored;
        bool kept;  // the recovery file is still there after the answer
    } cases[] = {
        {"z", false, true},  // neither: it stays for another time
        {"y", true, true},   // restored, and still unsaved when the exit's question gets neither y nor n
        {"n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(fs::exists(at("beatspr.csv.recovery")));
        PathRun again(folder.path());
        again.chart.script.addLines({c.answer, "x"});
        if (c.restored) again.chart.script.addLines({"z"});
        EXPECT_EQ(again.run(), 0);
        EXPECT_TRUE(again.chart.script.empty());
        EXPECT_TRUE(
            anyLineHolds(again.chart.script.transcript, "前回保存されなかったpeakRの修正が残っています"));
        EXPECT_EQ(formatPeakFile(*again.store) == table, c.restored);
        EXPECT_EQ(fs::exists(at("beatspr.csv.recovery")), c.kept);
        EXPECT_FALSE(fs::exists(at("beatspr.csv")));
    }
}

TEST_F(MarksGuardTest, TheRecoveryFileFollowsEveryChangeAndGoesWithASave) {
    /// The chart window noting the recovery file and the table as each page wait begins.
    struct Watching : ScriptedChart {
        fs::path file;
        const RecordingStore* store = nullptr;
        std::vector<std::string> onDisk, inTable;
        MouseEvent waitOnMouseOrKey(int mask) override {
            onDisk.push_back(contentOf(file));
            inTable.push_back(formatPeakFile(*store));
            return ScriptedChart::waitOnMouseOrKey(mask);
        }
    } chart;
    chart.file = at("beatspr.csv.recovery");
    auto store = newStore();
    chart.store = store.get();
    ScriptedConsole console;
    ProgramOptions options;
    options.recordings = {at("beats.txt").string()};
    chart.script.addLines({"c", "y", "r"});
    chart.script.add(ScriptStep::click(kLeftPress, 300));
    chart.script.add(ScriptStep::click(kLeftPress, 200));
    chart.script.add(ScriptStep::key(ChartKey::LowerU));  // the last change taken back
    chart.script.add(ScriptStep::key(ChartKey::Escape));
    chart.script.addLines({"y", "x"});
    EXPECT_EQ(runGivenRecordings(*store, console, chart, options), 0);
    EXPECT_TRUE(chart.script.empty());
    ASSERT_EQ(chart.onDisk.size(), 4u);
    EXPECT_EQ(chart.onDisk, chart.inTable) << "every change is on disk before the next wait";
    EXPECT_NE(chart.onDisk[1], chart.onDisk[0]);
    EXPECT_EQ(chart.onDisk[3], chart.onDisk[1]);
    EXPECT_TRUE(fs::exists(at("beatspr.csv")));
    EXPECT_FALSE(fs::exists(at("beatspr.csv.recovery"))) << "the save takes it away";
}

TEST_F(MarksGuardTest, TheCloseButtonsFailedSaveIsShownInTheWindow) {
    fs::create_directory(at("beatspr.csv"));  // a folder: no save can replace it
    PathRun run(folder.path());
    run.chart.script.addLines({"c", "y"});
    run.chart.script.add(ScriptStep::closeRequest());
    run.chart.script.addLines({"y", ""});  // the failure is read, then Enter goes back
    run.chart.script.addLines({"x", "n"});
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.chart.script.empty());
    const std::vector<std::string>& t = run.chart.script.transcript;
    const auto failure = std::find_if(t.begin(), t.end(), [](const std::string& line) {
        return line.find("に保存できません。同じ名前のフォルダがあります。") != std::string::npos;
    });
    ASSERT_NE(failure, t.end());
    ASSERT_NE(failure + 1, t.end());
    EXPECT_EQ(failure[1], " 保存できなかったため、ウィンドウは閉じません。Enterキーで戻ります。");
    EXPECT_FALSE(run.console.script.transcript.size() > 0 &&
                 anyLineHolds(run.console.script.transcript, "保存"));
}

/// The JSON file as python's json module reads it: the values named, one a line.
std::string readByPython(const fs::path& file) {
    const std::string command =
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
        "print(d[\"ratio\"], d[\"ratio_chosen\"], d[\"marks\"], d[\"leads\"], d[\"seconds\"], "
        "d[\"program\"], "
        "d[\"recording\"])' '" +
        file.string() + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

bool havePython() { return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0; }

TEST_F(MarksGuardTest, TheBatchsRatioTravelsWithItsMarksToTheQueue) {
    if (!havePython()) GTEST_SKIP() << "python3 is missing";
    const std::string recording = at("beats.txt").string();
    std::vector<std::string> args = {"tracemark-batch", "--ratio", "auto", recording};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runBatch(static_cast<int>(argv.size()), argv.data());
    const std::string said = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();  // the summary line
    ASSERT_EQ(status, 0);
    const std::optional<MarksMetadata> metadata = readMarksMetadata(at("beatspr.json").string());
    ASSERT_TRUE(metadata);
    EXPECT_NE(metadata->ratio, 0.1f) << "auto takes another ratio for the T waves";
    char ratio[16];
    std::snprintf(ratio, sizeof ratio, "%g", static_cast<double>(metadata->ratio));
    EXPECT_NE(said.find(std::string("ratio ") + ratio + " (auto)"), std::string::npos) << said;
    EXPECT_EQ(readByPython(at("beatspr.json")),
              std::string(ratio) + " auto automatic 2 10 tracemark-batch " + recording + "\n");
    const std::string batchMarks = contentOf(at("beatspr.csv"));

    // The queue opens it at that ratio: the chart's beats are the marks' rows, and the window says so.
    PathRun queued(folder.path());
    queued.options.queue = true;
    queued.chart.script.addLines({"x"});
    EXPECT_EQ(queued.run(), 0);
    EXPECT_EQ(queued.store->amplitudeRatio, metadata->ratio);
    EXPECT_EQ(detectedBeatCount(*queued.store) + 1, queued.store->peakRowCount);
    EXPECT_EQ(queued.chart.fixedRows[kNewsRow],
              " beatspr.csvを読込みました: 行 " + std::to_string(queued.store->peakRowCount));
    EXPECT_NE(queued.chart.fixedRows[kNewsRow + 1].find(std::string("振幅比") + ratio + "で開きました"),
              std::string::npos)
        << queued.chart.fixedRows[kNewsRow + 1];

    // --ratio on the command line wins, and the window says so.
    PathRun given(folder.path());
    given.options.ratio = 0.1f;
    given.options.ratioGiven = true;
    given.chart.script.addLines({"x"});
    EXPECT_EQ(given.run(), 0);
    EXPECT_EQ(given.store->amplitudeRatio, 0.1f);
    EXPECT_NE(given.chart.fixedRows[kNewsRow + 1].find("コマンドラインの振幅比0.1を使います"),
              std::string::npos)
        << given.chart.fixedRows[kNewsRow + 1];

    // A save in the window writes the metadata again: the marks are corrected now.
    PathRun corrected(folder.path());
    corrected.chart.script.addLines({"r"});
    corrected.chart.script.add(ScriptStep::click(kLeftPress, 300));
    corrected.chart.script.add(ScriptStep::key(ChartKey::Escape));
    corrected.chart.script.addLines({"y", "x"});
    EXPECT_EQ(corrected.run(), 0);
    EXPECT_NE(contentOf(at("beatspr.csv")), batchMarks);
    EXPECT_EQ(readByPython(at("beatspr.json")),
              std::string(ratio) + " auto corrected 2 10 tracemark " + recording + "\n");
}

TEST(MarksMetadata, ReadsWhatItWritesAndSkipsWhatItDoesNotKnow) {
    MarksMetadata written;
    written.program = "tracemark";
    written.version = "0.1.0";
    written.recording = "/tmp/a \"quoted\"\\ 記録_1.txt";
    written.leads = 12;
    written.seconds = 10;
    written.ratio = 0.45f;
    written.ratioChosen = "auto";
    written.written = "2026-12-15T08:30:00Z";
    written.corrected = true;
    const std::optional<MarksMetadata> read = parseMarksMetadata(formatMarksMetadata(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->recording, written.recording);
    EXPECT_EQ(read->ratio, 0.45f);
    EXPECT_TRUE(read->corrected);
    EXPECT_EQ(read->leads, 12);
    // A later version's fields of any kind are read over.
    const char* later = R"({"ratio": 0.3, "beat_source": {"kind": "annotations", "leads": ["I", "II"]},
                            "extra": [1, 2.5e3, null, true], "marks": "automatic"})";
    ASSERT_TRUE(parseMarksMetadata(later));
    EXPECT_EQ(parseMarksMetadata(later)->ratio, 0.3f);
    // No object, no ratio, a ratio the detection does not take.
    for (const char* refused : {"", "[]", "{\"marks\": \"corrected\"}", "{\"ratio\": 7}", "{\"ratio\": 0.3"})
        EXPECT_FALSE(parseMarksMetadata(refused)) << refused;
    EXPECT_EQ(metadataPathFor("/a/bpr.csv"), "/a/bpr.json");
}

}  // namespace
}  // namespace tracemark

namespace tracemark {
namespace {

TEST_F(MarksGuardTest, TheWindowCarriesTheNews) {
    PathRun run(folder.path());
    run.chart.script.addLines({"c", "y", "r"});
    run.chart.script.add(ScriptStep::key(ChartKey::Escape));  // nothing changed: no save question
    run.chart.script.addLines({"a", "0.5", "x", "n"});
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.chart.script.empty());
    const std::vector<std::string>& t = run.chart.script.transcript;
    EXPECT_EQ(std::count(t.begin(), t.end(), " いいですか? <y/n>"), 1) << "only the exit's";
    EXPECT_TRUE(anyLineHolds(t, " peakRに変更はありません。保存の確認は省きました。"));
    // The news of the last step that had any, and the counts of the marks under the chart.
    ASSERT_GE(run.chart.fixedRows.count(kNewsRow), 1u);
    EXPECT_EQ(run.chart.fixedRows[kNewsRow].rfind(" 振幅比0.5で検出した心拍数", 0), 0u)
        << run.chart.fixedRows[kNewsRow];
    EXPECT_EQ(run.chart.fixedRows[kCountsRow].rfind(" 印をつけた心拍 ", 0), 0u)
        << run.chart.fixedRows[kCountsRow];
    EXPECT_NE(run.chart.fixedRows[kCountsRow].find("未保存の変更あり"), std::string::npos);
    // The a prompt says that auto is taken.
    EXPECT_TRUE(anyLineHolds(t, "autoで自動選択"));

    PathRun calculated(folder.path());
    calculated.chart.script.addLines({"c", "y", "x", "n"});
    EXPECT_EQ(calculated.run(), 0);
    EXPECT_EQ(
        calculated.chart.fixedRows[kNewsRow],
        " 計算しました: 心拍 " + std::to_string(calculated.store->peakRowCount - 1) + "、印をつけた誘導 2/2");
}

TEST(MarksGuardCounts, CountTheMarkedBeatsAndTheDoubtfulPages) {
    auto store = newStore();
    store->leadCount = 2;
    store->recordSeconds = 2;
    store->sampleCount = 2000;
    store->peakRowCount = 3;
    store->peakR(2, 1) = 500;  // row 1 stays empty, as the calculation leaves it
    store->peakR(2, 2) = 510;
    store->peakR(3, 2) = 1300;  // a lead-2 mark without its lead-1 beat
    const std::string line = countsLine(*store);
    EXPECT_EQ(line.rfind(" 印をつけた心拍 1 (印 3)  要確認ページ ", 0), 0u) << line;
    EXPECT_EQ(line.find("未保存"), std::string::npos);
}

}  // namespace
}  // namespace tracemark
