#include "review/correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/waveform_chart.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStoreWithState;

const std::string kInstruction = " 左ボタンpeakR変更、右＝次へ、早右＝前へ";
const std::string kTableFull = " peakRの行が一杯(200行)のため追加できません。";
constexpr uint32_t kRed = kMarkRed;
constexpr uint32_t kBlue = kTraceBlue;

// --- Pure pieces -----------------------------------------------------------

TEST(CorrectionPages, SelectedFromThePageIndex) {
    struct Case {
        int32_t pageIndex, seconds;
        int32_t lead, windowStart, heldIndex;
    } cases[] = {
        {0, 10, 1, 0, 0},       {1, 10, 1, 500, 1},
        {19, 10, 1, 9500, 19},                      // last page of lead 1 reaches half a second past the end
        {20, 10, 2, 0, 20},                         // first page of lead 2
        {-1, 10, 1, 0, 0},                          // a double-click on the first page is held there
        {-2, 10, 1, 0, 0},      {5, 1, 3, 500, 5},  // one second: two pages per lead
        {59, 30, 1, 29500, 59},
    };
    for (const Case& c : cases) {
        int32_t pageIndex = c.pageIndex;
        CorrectionPage page = selectPage(pageIndex, c.seconds);
        EXPECT_EQ(page.lead, c.lead) << c.pageIndex;
        EXPECT_EQ(page.windowStart, c.windowStart) << c.pageIndex;
        EXPECT_EQ(pageIndex, c.heldIndex) << c.pageIndex;
    }
}

TEST(CorrectionPages, HeaderIsAFixedLayoutLine) {
    struct Case {
        int32_t lead, windowStart;
        const char* header;
    } cases[] = {
        {1, 0, "誘導  1の  0.0-  1.0secを解析します。"},
        {1, 500, "誘導  1の  0.5-  1.5secを解析します。"},
        {3, 1500, "誘導  3の  1.5-  2.5secを解析します。"},
        {20, 29500, "誘導 20の 29.5- 30.5secを解析します。"},
    };
    for (const Case& c : cases) EXPECT_EQ(pageHeader({c.lead, c.windowStart}), c.header);
}

TEST(CorrectionPages, PressColumnToMark) {
    EXPECT_EQ(markAtColumn(500, 300), 1000.0f);  // 300 / 0.6 held in single precision
    EXPECT_EQ(markAtColumn(0, 0), 0.0f);
    EXPECT_EQ(markAtColumn(0, 1), 1.0f / 0.6f);  // not rounded to whole msec
}

TEST(CorrectionPages, MarkColumns) {
    const float xPerSampleWin = 0.6f / 1000.0f;
    struct Case {
        float mark;
        int32_t windowStart;
        int column;  // -1: not on the page
    } cases[] = {
        {1.0f, 0, 0},                              // first sample of the page: column 0
        {1000.0f, 0, 600},                         // last sample: the right edge
        {1000.9f, 0, -1},                          // past the last sample
        {0.0f, 0, -1},                             // an empty row is never on a page
        {500.0f, 500, -1},                         // the sample before the page
        {1000.0f, 500, 300}, {1499.7f, 500, 599},  // fractions are cut before the column is found
    };
    for (const Case& c : cases) {
        std::optional<int16_t> column = markColumn(c.mark, c.windowStart, xPerSampleWin);
        EXPECT_EQ(column ? *column : -1, c.column) << c.mark << " on " << c.windowStart;
    }
}

/// Marks of lead 2 in rows 1.., the rest of the table empty.
struct Marks {
    PeakTable peakR;
    int32_t rowCount = 0;
    explicit Marks(const std::vector<float>& lead2) {
        int r = 0;
        for (float mark : lead2) peakR(++r, 2) = mark;
        rowCount = r;
    }
    std::vector<float> lead(int j, int rows) const {
        std::vector<float> out;
        for (int r = 1; r <= rows; ++r) out.push_back(peakR(r, j));
        return out;
    }
};

TEST(CorrectionPress, AddsOrRemovesWithinFortyMsec) {
    struct Case {
        const char* what;
        std::vector<float> before;
        float press;
        PressOutcome outcome;
        std::vector<float> after;  // rows 1 to the row count after the press
    } cases[] = {
        {"exactly 40 msec away removes", {1000.0f}, 1040.0f, PressOutcome::Removed, {0.0f}},
        {"slightly further adds", {1000.0f}, 1040.01f, PressOutcome::Added, {1000.0f, 1040.01f}},
        {"removes below the mark too", {2000.0f, 1000.0f}, 961.0f, PressOutcome::Removed, {2000.0f, 0.0f}},
        {"the later row wins a tie", {1060.0f, 1000.0f}, 1030.0f, PressOutcome::Removed, {1060.0f, 0.0f}},
        {"sorted after an add",
         {3000.0f, 1000.0f, 0.0f, 2000.0f},
         500.0f,
         PressOutcome::Added,
         {500.0f, 1000.0f, 2000.0f, 3000.0f, 0.0f}},
        {"an empty lead takes the first mark", {}, 1500.0f, PressOutcome::Added, {1500.0f}},
    };
    for (const Case& c : cases) {
        Marks marks(c.before);
        marks.peakR(1, 1) = 777.0f;  // another lead's marks stay where they are
        PressOutcome outcome = applyLeftPress(marks.peakR, marks.rowCount, 2, c.press);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(marks.lead(2, marks.rowCount), c.after) << c.what;
        EXPECT_EQ(marks.peakR(1, 1), 777.0f) << c.what;
        EXPECT_EQ(marks.peakR(2, 1), 0.0f) << c.what;
    }
}

TEST(CorrectionPress, RowsAreSharedByAllLeads) {
    Marks marks({1000.0f});
    applyLeftPress(marks.peakR, marks.rowCount, 3, 2000.0f);
    EXPECT_EQ(marks.rowCount, 2);  // lead 2 now has an empty second row
    EXPECT_EQ(marks.peakR(1, 3), 2000.0f);
    EXPECT_EQ(marks.lead(2, 2), (std::vector<float>{1000.0f, 0.0f}));
}

TEST(CorrectionPress, AFullTableOnlyLosesMarks) {
    Marks marks({});
    marks.rowCount = kMaxPeakRows;
    for (int r = 1; r <= kMaxPeakRows; ++r) marks.peakR(r, 2) = 100.0f * r;

    EXPECT_EQ(applyLeftPress(marks.peakR, marks.rowCount, 2, 150.0f), PressOutcome::TableFull);
    EXPECT_EQ(marks.rowCount, kMaxPeakRows);
    EXPECT_EQ(marks.peakR(1, 2), 100.0f);
    EXPECT_EQ(marks.peakR(2, 2), 200.0f);

    EXPECT_EQ(applyLeftPress(marks.peakR, marks.rowCount, 2, 20030.0f), PressOutcome::Removed);
    EXPECT_EQ(marks.rowCount, kMaxPeakRows);
    EXPECT_EQ(marks.peakR(199, 2), 19900.0f);
    EXPECT_EQ(marks.peakR(200, 2), 0.0f);
}

TEST(CorrectionPress, SortKeepsEmptyRowsLast) {
    Marks marks({0.0f, 30.0f, 0.0f, 10.0f, 20.0f, 10.0f});
    sortLeadMarks(marks.peakR, 5, 2);  // the sixth row is not in use
    EXPECT_EQ(marks.lead(2, 6), (std::vector<float>{10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 10.0f}));
}

// --- The command in the chart window ----------------------------------------

/// A store past the chart start-up: every lead a square wave between +2 and
/// -2 with a period of 400 msec, but lead 2 flat when asked.
std::unique_ptr<testing::TestStore> correctionStore(ScriptedChart& chart, int leads, int seconds,
                                                    bool flatLead2 = false) {
    auto store = newStoreWithState();
    store->leadCount = leads;
    store->recordSeconds = seconds;
    store->sampleCount = seconds * 1000;
    for (int j = 1; j <= leads; ++j) {
        if (j == 2 && flatLead2) continue;
        for (int i = 1; i <= store->sampleCount; ++i) store->wave(i, j) = (i % 400 < 200) ? 2.0f : -2.0f;
    }
    EXPECT_TRUE(startChart(*store, store->chart, chart));
    return store;
}

/// Adds mouse events to the script.
void addEvents(ScriptedChart& chart, const std::vector<std::pair<int, int>>& events) {
    for (auto [event, x] : events) chart.script.add(ScriptStep::click(event, x));
}

/// Runs the command through events, then closes the window while the page it
/// got to waits; returns that page's lines.
std::vector<std::string> pageAfter(testing::TestStore& store, ScriptedChart& chart,
                                   const std::vector<std::pair<int, int>>& events) {
    addEvents(chart, events);
    chart.script.add(ScriptStep::endOfInput());
    EXPECT_THROW(correctionCommand(store, store.chart, chart), InputEnded);
    return chart.textLines;
}

std::vector<std::pair<int, int>> rightPresses(int n) {
    return std::vector<std::pair<int, int>>(n, {kRightPress, 100});
}

TEST(CorrectionCommand, PagesThroughTheLeads) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> events;
        const char* header;
    } cases[] = {
        {"first page", {}, "誘導  1の  0.0-  1.0secを解析します。"},
        {"second page", rightPresses(1), "誘導  1の  0.5-  1.5secを解析します。"},
        {"a right press on page 19 shows lead 2", rightPresses(20), "誘導  2の  0.0-  1.0secを解析します。"},
        {"a double-click on the first page stays there",
         {{kRightPress, 10}, {kRightDoubleClick, 10}},
         "誘導  1の  0.0-  1.0secを解析します。"},
        {"a double-click on lead 2's first page goes back to lead 1",
         [] {
             auto events = rightPresses(21);
             events.push_back({kRightDoubleClick, 10});
             return events;
         }(),
         "誘導  1の  9.5- 10.5secを解析します。"},
        {"an event that is none of the three shows the page again",
         {{kLeftPress | kRightPress, 10}},
         "誘導  1の  0.0-  1.0secを解析します。"},
    };
    for (const Case& c : cases) {
        ScriptedChart chart;
        auto store = correctionStore(chart, 2, 10);
        EXPECT_EQ(pageAfter(*store, chart, c.events), (std::vector<std::string>{c.header, kInstruction}))
            << c.what;
        EXPECT_EQ(chart.waitMasks.back(), 41) << c.what;
        EXPECT_TRUE(chart.crossHair) << c.what;
    }
}

TEST(CorrectionCommand, EndsPastTheLastPageOfTheLastLead) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 2, 2);
    store->peakR(1, 1) = 700.0f;
    store->peakRowCount = 1;
    addEvents(chart, rightPresses(8));
    correctionCommand(*store, store->chart, chart);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_TRUE(chart.textLines.empty());
    EXPECT_EQ(chart.canvas.countColor(kBlue) + chart.canvas.countColor(kRed), 0);
    EXPECT_EQ(chart.waitMasks.size(), 8u);
    EXPECT_EQ(store->peakR(1, 1), 700.0f);
}

TEST(CorrectionCommand, ClosingTheWindowEndsTheWait) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 1, 1);
    chart.script.add(ScriptStep::endOfInput());
    try {
        correctionCommand(*store, store->chart, chart);
        FAIL() << "the command went on after the window was closed";
    } catch (const InputEnded& ended) {
        EXPECT_EQ(ended.source, InputEnded::Source::ChartWindow);
    }
}

TEST(CorrectionCommand, LeftPressesAddAndRemoveMarksOnThePage) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 2, 2);
    pageAfter(*store, chart, {{kRightPress, 0}, {kLeftPress, 300}});
    EXPECT_EQ(store->peakRowCount, 1);
    EXPECT_EQ(store->peakR(1, 1), 1000.0f);  // 500 + 300 / 0.6
    // The page is drawn again with the new mark from row 50 to 250; the press
    // line down to row 350 was cleared with the page.
    EXPECT_EQ(chart.canvas.countColorInColumn(kRed, 300), 201);
    EXPECT_EQ(chart.canvas.pixel(300, 50), kRed);
    EXPECT_EQ(chart.canvas.pixel(300, 250), kRed);
    EXPECT_NE(chart.canvas.pixel(300, 251), kRed);

    ScriptedChart again;
    again.canvas = chart.canvas;
    pageAfter(*store, again, {{kRightPress, 0}, {kLeftPress, 310}});  // 1016.7 msec: removes 1000
    EXPECT_EQ(store->peakRowCount, 1);
    EXPECT_EQ(store->peakR(1, 1), 0.0f);
    EXPECT_EQ(again.canvas.countColor(kRed), 0);
}

TEST(CorrectionCommand, MarksRunFromRow50To250AtTheirColumns) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 2, 2);
    store->peakRowCount = 4;
    store->peakR(1, 1) = 1.0f;      // first sample of the first page: column 0
    store->peakR(2, 1) = 1000.0f;   // last sample: column 600
    store->peakR(3, 1) = 1001.0f;   // on the next page only
    store->peakR(4, 2) = 600.0f;    // another lead
    store->peakR(200, 1) = 250.0f;  // rows past the row count are drawn too
    pageAfter(*store, chart, {});
    for (int column : {0, 150, 600}) {
        EXPECT_EQ(chart.canvas.countColorInColumn(kRed, column), 201) << column;
        EXPECT_EQ(chart.canvas.pixel(column, 50), kRed) << column;
        EXPECT_EQ(chart.canvas.pixel(column, 250), kRed) << column;
    }
    EXPECT_EQ(chart.canvas.countColor(kRed), 3 * 201);
}

TEST(CorrectionCommand, EachPageHasItsOwnScale) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 1, 2);
    for (int i = 1; i <= 1000; ++i) store->wave(i, 1) *= 4.0f;  // the first page only
    pageAfter(*store, chart, {});
    // +ampMax at row 15 and -ampMax at 0.85, 0.05 above the main chart's band;
    // in single precision 0.85 comes out just below, in row 254.
    EXPECT_EQ(store->chart.ampMax, 8.0f);
    EXPECT_EQ(chart.canvas.countColorInColumn(kBlue, 60), 1);
    EXPECT_EQ(chart.canvas.countColorInColumn(kBlue, 180), 1);
    EXPECT_EQ(chart.canvas.pixel(60, 15), kBlue);    // sample 100: +8
    EXPECT_EQ(chart.canvas.pixel(180, 254), kBlue);  // sample 300: -8
    EXPECT_EQ(store->chart.windowStart, 0);
}

TEST(CorrectionCommand, AFlatPageLiesOnItsZeroLine) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 2, 1, /*flatLead2=*/true);
    store->peakRowCount = 1;
    store->peakR(1, 2) = 500.0f;
    float scaleBefore = store->chart.yPerUnit;
    pageAfter(*store, chart, rightPresses(2));  // the first page of lead 2
    EXPECT_EQ(store->chart.ampMax, 0.0f);
    EXPECT_EQ(store->chart.yPerUnit, scaleBefore);
    for (int column = 0; column <= 600; ++column) {
        EXPECT_EQ(chart.canvas.pixel(column, 134), column == 300 ? kRed : kBlue) << column;
    }
    EXPECT_EQ(chart.canvas.countColor(kBlue), 600);  // column 300 is the mark's
    EXPECT_EQ(chart.canvas.countColorInColumn(kRed, 300), 201);
}

TEST(CorrectionCommand, AFullTableSaysSoOnThePage) {
    ScriptedChart chart;
    auto store = correctionStore(chart, 1, 1);
    store->peakRowCount = kMaxPeakRows;
    for (int r = 1; r <= kMaxPeakRows; ++r) store->peakR(r, 1) = 100.0f * r;
    EXPECT_EQ(pageAfter(*store, chart, {{kLeftPress, 90}}),  // 150 msec: 50 from both neighbours
              (std::vector<std::string>{"誘導  1の  0.0-  1.0secを解析します。", kInstruction, kTableFull}));
    EXPECT_EQ(store->peakRowCount, kMaxPeakRows);
    EXPECT_EQ(store->peakR(1, 1), 100.0f);

    ScriptedChart again;
    EXPECT_EQ(pageAfter(*store, again, {{kLeftPress, 90}, {kLeftPress, 120}}).back(), kInstruction);
    EXPECT_EQ(store->peakR(2, 1), 300.0f);  // 200 was removed and the rest moved up
    EXPECT_EQ(store->peakR(kMaxPeakRows, 1), 0.0f);
}

}  // namespace
}  // namespace tracemark
