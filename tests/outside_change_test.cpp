// The peakR file changed by another program while the recording is open: the
// window remembers the file as it loaded or saved it, a save over a changed
// file asks first, and `o` says that the file changed.

#include <gtest/gtest.h>

#include <filesystem>

#include "control/peak_file_commands.h"
#include "platform/scripted.h"
#include "results/peak_file.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::ScratchDir;

struct OutsideChange : ::testing::Test {
    ScratchDir dir;
    std::unique_ptr<RecordingStore> store = testing::newStore();
    fs::path peakFile = dir.path() / "recpr.csv";
    const std::string ours = marksFile(500.0f), theirs = marksFile(777.0f);

    /// A peakR file of one lead and one row holding mark.
    static std::string marksFile(float mark) {
        auto marks = testing::newStore();
        marks->leadCount = 1;
        marks->peakRowCount = 1;
        marks->peakR(1, 1) = mark;
        return formatPeakFile(*marks);
    }

    void SetUp() override {
        store->leadCount = 1;
        store->givenWavePath = (dir.path() / "rec.txt").string();
        store->givenPeakFilePath = peakFile.string();
        dir.write("recpr.csv", ours);
    }
    /// `o` then y: the marks of the file.
    void load(ScriptedChart& chart) {
        chart.script.addLines({"y"});
        loadPeakFileCommand(*store, chart);
        ASSERT_EQ(store->peakRowCount, 1);
    }
    /// Another program replaces the file, as a save does: a new file renamed over it.
    void replaceElsewhere() {
        dir.write("other.tmp", theirs);
        fs::rename(dir.path() / "other.tmp", peakFile);
    }
    static std::string lastLine(const ScriptedChart& chart) { return chart.script.transcript.back(); }
};

TEST_F(OutsideChange, ASaveOverAChangedFileAsksFirst) {
    const std::string question =
        " peakRデータ" + peakFile.string() + "は他で変更されています。上書きしますか? <y/n>";
    struct Case {
        std::string answer;
        SaveOutcome outcome;
        std::string after;
    } cases[] = {
        {"n", SaveOutcome::Declined, theirs},
        {"z", SaveOutcome::Undecided, theirs},
        {"y", SaveOutcome::Saved, ours},
    };
    for (const Case& c : cases) {
        dir.write("recpr.csv", ours);
        ScriptedChart chart;
        load(chart);
        replaceElsewhere();
        chart.script.addLines({"y", c.answer});
        EXPECT_EQ(savePeakFileCommand(*store, chart), c.outcome) << c.answer;
        EXPECT_NE(std::find(chart.script.transcript.begin(), chart.script.transcript.end(), question),
                  chart.script.transcript.end())
            << c.answer;
        EXPECT_EQ(contentOf(peakFile), c.after) << c.answer;
    }
}

TEST_F(OutsideChange, AFileUnchangedSinceTheLoadOrTheSaveIsSavedAsBefore) {
    ScriptedChart chart;
    load(chart);
    chart.script.addLines({"y"});
    EXPECT_EQ(savePeakFileCommand(*store, chart), SaveOutcome::Saved);
    EXPECT_EQ(lastLine(chart), " peakRデータ" + peakFile.string() + "を保存しました。");
    // Saved again at once: the file is the one this run wrote.
    chart.script.addLines({"y"});
    EXPECT_EQ(savePeakFileCommand(*store, chart), SaveOutcome::Saved);
    EXPECT_TRUE(chart.script.empty());

    // A run that neither loaded nor saved the file knows nothing of it: the save goes on as before.
    auto fresh = testing::newStore();
    fresh->leadCount = 1;
    fresh->givenPeakFilePath = peakFile.string();
    replaceElsewhere();
    ScriptedChart other;
    other.script.addLines({"y"});
    EXPECT_EQ(savePeakFileCommand(*fresh, other), SaveOutcome::Saved);
}

TEST_F(OutsideChange, LoadingAgainSaysTheFileChangedAndThenKnowsItAnew) {
    ScriptedChart chart;
    load(chart);
    replaceElsewhere();
    chart.script.addLines({"y"});
    loadPeakFileCommand(*store, chart);
    const auto& lines = chart.script.transcript;
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  " peakRデータ" + peakFile.string() + "は前回の読込み・保存の後に他で変更されています。"),
        lines.end());
    EXPECT_EQ(store->peakR(1, 1), 777.0f);
    chart.script.addLines({"y"});
    EXPECT_EQ(savePeakFileCommand(*store, chart), SaveOutcome::Saved) << "no question: loaded as it is now";
    EXPECT_TRUE(chart.script.empty());
}

}  // namespace
}  // namespace tracemark
