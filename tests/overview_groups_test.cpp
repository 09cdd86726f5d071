// The groups of activation sequence where the operator looks: the row under
// the overview's grid, Tab sorting its columns by group in the scripted
// window, the legend's list of earliest leads, and the row under the main chart.

#include "review/overview_groups.h"

#include <gtest/gtest.h>

#include "answers/fixed_text.h"
#include "chart/orientation.h"
#include "control/run.h"
#include "peaks/activation.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

// Three leads, six beats a second apart: beats 1, 3, 4 and 6 activate lead 2 after 10 msec and
// lead 3 after 30; beats 2 and 5 lead 3 first (-20) and lead 2 after 40. Lead 3 has no mark for
// beat 6.
void fillTwoSequences(PeakTable& peakR) {
    const float lead2[] = {10, 40, 10, 11, 41, 9}, lead3[] = {30, -20, 31, 29, -21, 0};
    for (int r = 1; r <= 6; ++r) {
        const auto beat = static_cast<float>(1000 * r);
        peakR(r, 1) = beat;
        peakR(r, 2) = beat + lead2[r - 1];
        peakR(r, 3) = lead3[r - 1] == 0 ? 0.0f : beat + lead3[r - 1];
    }
}

OverviewGrid twoSequences() {
    PeakTable peakR{};
    fillTwoSequences(peakR);
    return overviewGrid(reviewMarks(peakR, 6, 3));
}

TEST(OverviewGroups, TheGridCarriesEachBeatsGroupAndEachGroupsEarliestLead) {
    const OverviewGrid grid = twoSequences();
    EXPECT_EQ(grid.beatGroup, (std::vector<int32_t>{1, 2, 1, 1, 2, 1}));
    EXPECT_EQ(grid.groupEarliestLead, (std::vector<int32_t>{1, 3}));
    EXPECT_FALSE(grid.byGroup);
}

TEST(OverviewGroups, SortingMovesWholeColumnsGroupByGroupUniqueLast) {
    OverviewGrid grid = twoSequences();
    grid.beatGroup[2] = kUniqueBeat;  // as if beat 3 were unique
    const OverviewGrid sorted = sortedByGroup(grid);
    EXPECT_TRUE(sorted.byGroup);
    EXPECT_EQ(sorted.beatGroup, (std::vector<int32_t>{1, 1, 1, 2, 2, kUniqueBeat}));
    EXPECT_EQ(sorted.beatMs, (std::vector<float>{1000, 4000, 6000, 2000, 5000, 3000}));
    // Every lead's cell moved with its beat.
    for (int32_t column = 1; column <= 6; ++column) {
        const int32_t beat = static_cast<int32_t>(sorted.beatMs[static_cast<std::size_t>(column - 1)] / 1000);
        for (int32_t lead = 1; lead <= 3; ++lead) {
            EXPECT_EQ(sorted.cell(lead, column).hasMark, grid.cell(lead, beat).hasMark)
                << lead << "/" << column;
            EXPECT_EQ(sorted.cell(lead, column).markMs, grid.cell(lead, beat).markMs)
                << lead << "/" << column;
        }
    }
    EXPECT_EQ(sortedByGroup(sorted).beatMs, sorted.beatMs) << "sorting twice changes nothing";
}

TEST(OverviewGroups, TheRowUnderTheGridShowsEachColumnsGroup) {
    OverviewGrid grid = twoSequences();
    grid.beatGroup[5] = kUniqueBeat;
    PixelCanvas canvas;
    drawOverview(canvas, BlockGlyphs(), grid, "t");
    const OverviewLayout at = layoutOverview(canvas.width(), canvas.height(), 3, 6);
    const int rowTop = at.gridTop + at.gridHeight + 2, rowBottom = at.gridTop + at.gridHeight + at.unit - 3;
    for (int32_t column = 1; column <= 6; ++column) {
        const int left = at.columnEdge(column - 1) + 1;
        const int32_t group = grid.beatGroup[static_cast<std::size_t>(column - 1)];
        if (group == kUniqueBeat) {
            EXPECT_EQ(canvas.pixel(left - 1, rowTop), 0x808080u) << "a unique beat's frame";
            EXPECT_EQ(canvas.pixel(left + 3, rowTop + 3), kOverviewBackground) << "and nothing inside";
        } else {
            // Names are drawn in the middle of a run: its left edge keeps the colour.
            EXPECT_EQ(canvas.pixel(left, rowTop), groupColor(group)) << column;
            EXPECT_EQ(canvas.pixel(left, rowBottom), groupColor(group)) << column;
        }
    }
    // The grid itself is drawn as before: the row takes none of its pixels.
    for (int x = at.gridLeft; x < at.gridLeft + at.gridWidth; ++x)
        EXPECT_NE(canvas.pixel(x, at.gridTop + at.gridHeight - 2), groupColor(1)) << x;
    EXPECT_NE(groupColor(1), groupColor(2));
    EXPECT_EQ(groupColor(8), groupColor(1)) << "seven colours, then again";
}

TEST(OverviewGroups, TheKeyHintIsTheWindowsAlone) {
    const OverviewGrid grid = twoSequences();
    PixelCanvas window, file;
    drawOverview(window, BlockGlyphs(), grid, "t");
    drawOverview(file, BlockGlyphs(), grid, "t", OverviewKeys::Hidden);
    const OverviewLayout at = layoutOverview(window.width(), window.height(), 3, 6);
    // The hint stands right-aligned under the grid, in the caption's row.
    const int y = at.gridTop + at.gridHeight + 2 * at.unit + at.unit / 2;
    const int x = at.gridLeft + at.gridWidth - at.unit;
    EXPECT_EQ(window.pixel(x, y), kOverviewText);
    EXPECT_EQ(file.pixel(x, y), kOverviewBackground);
    EXPECT_EQ(groupOrderKeyText(false), "Tab: 群の順に並べる");
    EXPECT_EQ(groupOrderKeyText(true), "Tab: 時刻の順に戻す");
}

// ---------------------------------------------------------------- in the window

class GroupsInTheOverview : public ::testing::Test {
protected:
    GroupsInTheOverview() {
        store->leadCount = 3;
        store->recordSeconds = 8;
        store->sampleCount = 8000;
        store->wavePath.assign("d:\\data\\map\\abc.txt");
        fillTwoSequences(store->peakR);
        store->peakRowCount = 6;
        chart.open();
    }
    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedChart chart;
};

TEST_F(GroupsInTheOverview, TabSortsTheColumnsByGroupAndBackAndClicksFollowTheColumns) {
    const OverviewGrid grid = overviewGrid(reviewMarks(*store));
    const std::string title = overviewTitle("abc.txt", grid);
    const OverviewLayout at = layoutOverview(kCanvasWidth, kCanvasHeight, 3, 6);
    PixelCanvas timeOrder, groupOrder;
    drawOverview(timeOrder, chart.glyphs(), grid, title);
    drawOverview(groupOrder, chart.glyphs(), sortedByGroup(grid), title);

    // Tab, Tab, Shift+Tab: by group, by time, by group; then a click on column 6 (beat 5, of group 2).
    for (ChartKey key : {ChartKey::Tab, ChartKey::Tab, ChartKey::ShiftTab})
        chart.script.add(ScriptStep::key(key));
    const int x = (at.columnEdge(5) + at.columnEdge(6)) / 2, y = (at.rowEdge(1) + at.rowEdge(2)) / 2;
    chart.script.add(ScriptStep::click(kLeftPress, x, y));
    const OverviewOutcome outcome = overviewCommand(*store, chart);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_TRUE(chart.canvas.pixels() == groupOrder.pixels()) << "the window shows the columns by group";
    EXPECT_FALSE(timeOrder.pixels() == groupOrder.pixels());
    ASSERT_EQ(outcome.kind, OverviewOutcome::Kind::Correct);
    // Column 6 by group is beat 5 (5000 msec): lead 2's mark at 5041 is on the page from 4.5 s.
    EXPECT_EQ(outcome.page.lead, 2);
    EXPECT_EQ(outcome.page.windowStart, 4500);
}

TEST_F(GroupsInTheOverview, TheLineUnderTheMainChartCountsTheGroups) {
    EXPECT_EQ(activationGroupsLine(*store),
              " 興奮順序のグループ 2  1群 4拍（最早 誘導1）  2群 2拍（最早 誘導3）");
    store->peakR(3, 2) = 3000 + 70;  // beat 3 now unlike both groups
    store->peakR(3, 3) = 3000 + 70;
    EXPECT_EQ(activationGroupsLine(*store),
              " 興奮順序のグループ 2  1群 3拍（最早 誘導1）  2群 2拍（最早 誘導3）  独自 1拍");
    // Eight sequences of two beats each: the groups that do not fit the row are counted.
    for (int r = 1; r <= 16; ++r) {
        const auto beat = static_cast<float>(500 * r);
        store->peakR(r, 1) = beat;
        store->peakR(r, 2) = beat + static_cast<float>(20 * ((r - 1) / 2)) - 70;
        store->peakR(r, 3) = beat + static_cast<float>(20 * ((r - 1) / 2)) - 60;
    }
    store->peakRowCount = 16;
    const std::string many = activationGroupsLine(*store);
    EXPECT_EQ(many.rfind(" 興奮順序のグループ 8  1群 2拍（最早 誘導2）  2群 2拍（最早 誘導2）", 0), 0u)
        << many;
    EXPECT_TRUE(many.ends_with("件")) << many;
    EXPECT_LE(displayColumns(many), 100);
    store->peakRowCount = 0;
    EXPECT_EQ(activationGroupsLine(*store), "") << "no marks, no line";
}

/// A whole run: after "c" the row under the chart names the groups.
TEST(GroupsUnderTheMainChart, TheRowAppearsOnceThereAreMarks) {
    ScratchDir drives;
    DriveRoot root(drives.path());
    std::string recording;
    for (int i = 1; i <= 3000; ++i) {
        const int phase = i % 250;
        const float value = phase < 20 ? 1.0f - 0.1f * static_cast<float>(phase) : 0.0f;
        recording += std::to_string(value) + " " + std::to_string(-value) + "\n";
    }
    drives.write("d/data/map/abc.txt", recording);
    auto store = newStore();
    ScriptedConsole console;
    ScriptedChart chart;
    console.script.addLines({"y", "y", "abc", "2", "3"});
    chart.script.addLines({"c", "y", "x", "n"});
    EXPECT_EQ(runProgram(*store, console, chart), 0);
    EXPECT_TRUE(chart.script.empty());
    ASSERT_EQ(chart.fixedRows.count(kActivationGroupsRow), 1u);
    EXPECT_EQ(chart.fixedRows[kActivationGroupsRow].rfind(" 興奮順序のグループ 1  1群 ", 0), 0u)
        << chart.fixedRows[kActivationGroupsRow];
}

TEST(GroupsUnderTheMainChart, NoRowBeforeThereAreMarks) {
    auto store = newStore();
    store->leadCount = 2;
    ScriptedChart chart;
    chart.open();
    writeActivationGroupsRow(*store, chart);
    EXPECT_EQ(chart.fixedRows.count(kActivationGroupsRow), 0u);
}

}  // namespace
}  // namespace tracemark
