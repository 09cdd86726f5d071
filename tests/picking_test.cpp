/*
 * Checks trace picking from the scripted chart's input up to what the command draws and prints.
 * The first tests cover SELINTVL, which turns one press into a chart x. The middle tests cover the
 * pure steps that pickTraceCommand builds on: press x to sample, sample to nearest beat, beat to
 * an accepted range. The last tests run pickTraceCommand on a three-lead store, with a
 * ScriptedChart replaying clicks and typed lines. An emptied script shows that every scripted step
 * was consumed in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/plot.h"
#include "chart/selection.h"
#include "chart/trace_picking.h"
#include "chart/waveform_chart.h"
#include "platform/lines.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStoreWithState;

constexpr uint32_t kBlue = kTraceBlue;
constexpr uint32_t kCyan = kMarkCyan;
// The line a rejected pick leaves as the chart's only text.
const std::string kRangeError = " エラー、200から3600msecの範囲にしてください。";

// --- Interval selection ------------------------------------------------------

TEST(IntervalSelection, ChartXOfThePress) {
    // Each case pairs the press and its column with the x SELINTVL must report. A left press maps
    // column to column times 0.001 in single precision, so column 600 gives 0.6f.
    struct Case {
        int event, column;
        float x;
    } cases[] = {
        {kRightPress, 123, 0.5f},  // wherever the pointer is
        {kLeftPress, 0, 0.0f},
        {kLeftPress, 600, 0.6f},          // the plot's right edge, to single precision
        {kLeftPress, 750, 0.001f * 750},  // right of the plot: passed on unchanged
    };
    for (const Case& c : cases) {
        ScriptedChart chart;
        // SELINTVL skips this double click and keeps waiting, so the press after it is the one
        // that decides x.
        chart.script.add(ScriptStep::click(kRightDoubleClick, 300));  // ends no wait
        chart.script.add(ScriptStep::click(c.event, c.column));
        float x = -1.0f;
        SELINTVL(chart, x);
        EXPECT_EQ(x, c.x) << c.column;
        // One wait call with a single mask covers the whole selection, including the skipped
        // double click.
        EXPECT_EQ(chart.waitMasks, std::vector<int>{9});
        EXPECT_TRUE(chart.crossHair);
        EXPECT_TRUE(chart.script.empty());
    }
}

// Closing the window does not return an x; it throws InputEnded out of the wait.
TEST(IntervalSelection, ClosingTheWindowEndsTheWait) {
    ScriptedChart chart;
    chart.script.add(ScriptStep::endOfInput());
    float x = 0.0f;
    EXPECT_THROW(SELINTVL(chart, x), InputEnded);
}

// --- Pure pieces of the picking -----------------------------------------------

ChartState mainChartFrame() {
    // Spans 4000 samples over chart x 0 to 0.6, so xPerSample is 0.00015.
    ChartState chart;
    chart.chartLeft = 0.0f;
    chart.chartRight = 0.6f;
    chart.xPerSample = (chart.chartRight - chart.chartLeft) / 4000.0f;
    return chart;
}

// x / 0.00015 is truncated: 0.5 gives 3333.3 and so 3333, and column 601 gives 4006.7 and so 4006.
TEST(TracePicking, SampleUnderTheClick) {
    ChartState chart = mainChartFrame();
    struct Case {
        float x;
        int32_t sample;
    } cases[] = {
        {0.5f, 3333},                 // a right press
        {chartXOfColumn(600), 3999},  // 3999.99997: truncated, not rounded up
        {chartXOfColumn(601), 4006},
        {0.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mainChartSample(chart, c.x), c.sample) << c.x;
}

// Fills the 1-based beat table in the given order, the latest beat at index 1. Slots left unfilled
// take part in nearestBeat as times of 0.
Vec<int32_t, kMaxBeats> beats(const std::vector<int32_t>& latestFirst) {
    Vec<int32_t, kMaxBeats> times;
    int j = 0;
    for (int32_t t : latestFirst) times(++j) = t;
    return times;
}

// Among equal distances the entry met first wins, which is the later beat. With no beats, sample
// 3333 is 3333 from an empty slot at 0 and picks it. Sample 4006 is more than 4000 from every
// entry, so the previous pick, 7, is kept.
TEST(TracePicking, NearestBeat) {
    struct Case {
        const char* what;
        std::vector<int32_t> beatTimes;
        int32_t sample, previous, picked;
    } cases[] = {
        {"the nearer beat", {3000, 1000}, 1900, 7, 1000},
        {"of two equally near, the later", {2000, 1000}, 1500, 7, 2000},
        {"an empty entry lies at 0", {3000}, 1000, 7, 0},
        {"no beats: every click picks 0", {}, 3333, 7, 0},
        {"nothing within 4000 keeps the last pick", {}, 4006, 7, 7},
        {"a beat within 4000 past the chart", {5000}, 4006, 7, 5000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestBeat(beats(c.beatTimes), c.sample, c.previous), c.picked) << c.what;
}

// Accepted picks run from 201 to 3600: the lower bound is exclusive, the upper inclusive.
TEST(TracePicking, RangeOfThePick) {
    EXPECT_FALSE(pickInRange(200));
    EXPECT_TRUE(pickInRange(201));
    EXPECT_TRUE(pickInRange(3600));
    EXPECT_FALSE(pickInRange(3601));
}

// --- The command ---------------------------------------------------------------

/// A 3-lead recording past the chart start-up: leads 1 and 2 constant at +2
/// and -1, lead 3 zero, so the scale is 0.2 chart units per unit.
std::unique_ptr<testing::TestStore> pickingStore(ScriptedChart& chart,
                                                 const std::vector<int32_t>& latestFirst) {
    auto store = newStoreWithState();
    store->leadCount = 3;
    store->recordSeconds = 5;
    store->sampleCount = 5000;
    for (int i = 1; i <= store->sampleCount; ++i) {
        store->wave(i, 1) = 2.0f;
        store->wave(i, 2) = -1.0f;
    }
    // The beats are set only after startChart, so the chart starts up on an empty beat table.
    EXPECT_TRUE(startChart(*store, store->chart, chart));
    store->beatTimes = beats(latestFirst);
    return store;
}

// Sample 3333 is nearer to every single beat tried here than to the empty slot at 0. For example,
// 3601 is 268 away while 0 is 3333 away, so the beat itself is always picked.
TEST(TracePickingCommand, RangeOfTheBeatPickedByARightPress) {
    struct Case {
        int32_t beat;
        bool accepted;
    } cases[] = {{200, false}, {201, true}, {3600, true}, {3601, false}};
    for (const Case& c : cases) {
        ScriptedChart chart;
        ScriptedConsole console;
        auto store = pickingStore(chart, {c.beat});
        chart.script.add(ScriptStep::click(kRightPress, 10));  // sample 3333
        chart.script.addLines({"y"});
        if (c.accepted) chart.script.add(ScriptStep::click(kRightPress, 10));  // the closing click
        // A rejected beat redraws the chart itself, so its message stays visible.
        EXPECT_EQ(pickTraceCommand(*store, store->chart, chart, console), c.accepted) << c.beat;
        EXPECT_TRUE(chart.script.empty()) << c.beat;
        // pickedBeat takes the beat even when the range check rejects it.
        EXPECT_EQ(store->chart.pickedBeat, c.beat);
        if (c.accepted) {
            EXPECT_EQ(console.script.transcript,
                      std::vector<std::string>{" 選択した点（msec）" + intItem(c.beat)});
            EXPECT_EQ(chart.textLines, (std::vector<std::string>{" selected time" + intItem(c.beat - 200),
                                                                 " clickして下さい。"}));
            // The view starts 200 before the beat, so a beat of 3600 opens the window at 3400.
            EXPECT_EQ(store->chart.windowStart, c.beat - 200);
        } else {
            EXPECT_TRUE(console.script.transcript.empty()) << c.beat;
            EXPECT_EQ(chart.textLines, std::vector<std::string>{kRangeError}) << c.beat;
        }
    }
}

// Column 450 lands on sample 3000, nearest to beat 1000, but the pick is declined. Both the
// lower-case and upper-case answer leave pickedBeat at 42 and print nothing to the console.
TEST(TracePickingCommand, DecliningLeavesTheClickLineAndNeedsNoRedraw) {
    for (const char* no : {"n", "N"}) {
        ScriptedChart chart;
        ScriptedConsole console;
        auto store = pickingStore(chart, {1000});
        store->chart.pickedBeat = 42;
        chart.script.add(ScriptStep::click(kLeftPress, 450));
        chart.script.addLines({no});
        EXPECT_FALSE(pickTraceCommand(*store, store->chart, chart, console));
        EXPECT_EQ(store->chart.pickedBeat, 42);
        // The cyan marker at the press stays on, from row 30 through row 269.
        EXPECT_EQ(chart.canvas.countColorInColumn(kCyan, 450), 240);  // rows 30 to 269
        EXPECT_EQ(chart.canvas.pixel(450, 30), kCyan);
        EXPECT_EQ(chart.canvas.pixel(450, 269), kCyan);
        ASSERT_GE(chart.textLines.size(), 3u);
        EXPECT_EQ(
            std::vector<std::string>(chart.textLines.end() - 3, chart.textLines.end()),
            (std::vector<std::string>{" 選択する波形の線の近くをClick", " これでいいですか? <y/n>", no}));
        EXPECT_TRUE(console.script.transcript.empty());
    }
}

TEST(TracePickingCommand, ThreeLeadsAroundTheBeatPositiveDown) {
    ScriptedChart chart;
    ScriptedConsole console;
    auto store = pickingStore(chart, {3000, 201});
    store->wave(2, 3) = -2.0f;                            // first sample of the view: column 0, up
    store->wave(1001, 3) = 2.0f;                          // last sample of the view: column 600, down
    store->wave(1002, 3) = -2.0f;                         // past the view
    // Sample 266 is 65 from beat 201 and 266 from the empty slot at 0, so beat 201 is picked. The
    // window starts at 1, so samples 2 to 1001 fill columns 0 to 600.
    chart.script.add(ScriptStep::click(kLeftPress, 40));  // sample 266: beat 201
    chart.script.addLines({"y"});
    chart.script.add(ScriptStep::click(kLeftPress, 10));
    ASSERT_TRUE(pickTraceCommand(*store, store->chart, chart, console));
    ASSERT_EQ(store->chart.pickedBeat, 201);

    // Each lead is drawn at 0.5 plus 0.2 times its value, so larger values sit lower; lead 3 at
    // zero lies on row 150.
    const int lead1Row = pixelY(0.5f + 0.2f * 2.0f);   // +2: below the zero line
    const int lead2Row = pixelY(0.5f + 0.2f * -1.0f);  // -1: above it
    EXPECT_GT(lead1Row, 150);
    EXPECT_LT(lead2Row, 150);
    for (int column : {2, 300, 598}) {  // clear of the two spikes of lead 3
        EXPECT_EQ(chart.canvas.pixel(column, lead1Row), kBlue) << column;
        EXPECT_EQ(chart.canvas.pixel(column, lead2Row), kBlue) << column;
        EXPECT_EQ(chart.canvas.pixel(column, 150), kBlue) << column;
        // Flat leads leave exactly one blue pixel each per column.
        EXPECT_EQ(chart.canvas.countColorInColumn(kBlue, column), 3) << column;
    }
    EXPECT_EQ(chart.canvas.pixel(0, 30), kBlue);
    EXPECT_EQ(chart.canvas.pixel(600, 269), kBlue);
    EXPECT_EQ(chart.canvas.countColorInColumn(kBlue, 601), 0);
    // No cyan remains, so the marker is gone once the traces are drawn.
    EXPECT_EQ(chart.canvas.countColor(kCyan), 0);  // the window was cleared
}

TEST(TracePickingCommand, TheBottomRowNamesTheLeadsTheSidecarNames) {
    testing::ScratchDir dir;
    // The unnamed pass runs first because the sidecar, once written, stays in the shared directory
    // for later passes.
    for (const bool named : {false, true}) {
        if (named)
            dir.write("rec.json",
                      R"({"kind": "tracemark recording", "leads": [{"label": "MLII"}, {"label": ""}]})");
        ScriptedChart chart;
        ScriptedConsole console;
        auto store = pickingStore(chart, {1000});
        // The sidecar is looked up beside the wave file, under its stem with a .json ending.
        store->givenWavePath = (dir.path() / "rec.txt").string();
        chart.script.add(ScriptStep::click(kRightPress, 10));
        chart.script.addLines({"y"});
        chart.script.add(ScriptStep::click(kRightPress, 10));
        ASSERT_TRUE(pickTraceCommand(*store, store->chart, chart, console));
        if (named)
            EXPECT_EQ(chart.fixedRows[kTextRows - 1], " 誘導1 MLII、誘導2 -、誘導3 -");  // unnamed: a dash
        else
            EXPECT_EQ(chart.fixedRows.count(kTextRows - 1), 0u);  // without names the view is as it was
    }
}

}  // namespace
}  // namespace tracemark
