/*
 * Checks the chart layer against a scripted chart window that records its pixels, text lines,
 * transcript and closings. The pure functions are checked by table: pixel truncation, the clamp
 * into the window and the amplitude scale taken from part of the recording. The drawing tests each
 * build a store, call startChart, which writes the start-up line and sets chart.ampMax, and only
 * then call redrawChart, which clears the text lines and draws the trace and beat marks.
 */
#include <gtest/gtest.h>

#include "chart/plot.h"
#include "chart/waveform_chart.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStoreWithState;

// Both conversions truncate: 0.0149999 × 1000 = 14.9999 gives column 14, and 0.9f × 300 comes to
// just under 270, giving row 269. chartXOfColumn goes back the other way at 0.001 per column.
TEST(ChartCoordinates, TruncateTowardZero) {
    struct Case {
        float x, y;
        int column, row;
    } cases[] = {
        {0.00015f, 0.999f, 0, 299},
        {0.6f, 0.1f, 600, 30},        // 0.6f is slightly above 0.6
        {0.0149999f, 0.9f, 14, 269},  // 0.9f is slightly below 0.9: 269, not 270
        {0.5999700f, 0.5f, 599, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelX(c.x), c.column) << c.x;
        EXPECT_EQ(pixelY(c.y), c.row) << c.y;
    }
    EXPECT_EQ(chartXOfColumn(1), 0.001f);
    EXPECT_EQ(chartXOfColumn(0), 0.0f);
}

// A move and a draw to the same point leave one pixel, and so does a zero-length LINE. The line
// from (0,0) to (3,0) adds four pixels, both ends included, so the count goes from 2 to 6.
TEST(PlotPrimitives, ADegenerateLineIsOnePixel) {
    ScriptedChart chart;
    chart.setColorRgb(0xFFFFFF);
    PABS(chart, 10, 20);
    PABSD(chart, 10, 20);
    EXPECT_EQ(chart.canvas.countColor(0xFFFFFF), 1);
    LINE(chart, 40, 50, 40, 50);
    EXPECT_EQ(chart.canvas.countColor(0xFFFFFF), 2);
    EXPECT_EQ(chart.canvas.pixel(40, 50), 0xFFFFFFu);
    LINE(chart, 0, 0, 3, 0);  // both ends drawn
    EXPECT_EQ(chart.canvas.countColor(0xFFFFFF), 6);
}

/// A store with a recording of the given length and one lead of signal,
/// past the chart start-up.
std::unique_ptr<testing::TestStore> chartedStore(ScriptedChart& chart, int seconds) {
    auto store = newStoreWithState();
    store->leadCount = 1;
    store->recordSeconds = seconds;
    store->sampleCount = seconds * 1000;
    // A square wave of period 200 samples gives nonzero samples within 100 to 1000, so startChart
    // finds data and returns true.
    for (int i = 1; i <= store->sampleCount; ++i) store->wave(i, 1) = (i % 200 < 100) ? 1.0f : -1.0f;
    EXPECT_TRUE(startChart(*store, store->chart, chart));
    return store;
}

// Columns run at 0.15 per msec, so 100 msec is column 15 and 5000 msec is column 750, past the
// trace's end at 600. rebuildBeatTimes lists the two beats in reverse order. Each mark covers rows
// 30 to 269, which is 240 pixels.
TEST(MainChart, BeatMarksRunFromRow30To269) {
    ScriptedChart chart;
    auto store = chartedStore(chart, 10);
    store->beatList(1) = 100;
    store->beatList(2) = 5000;  // past the trace: still drawn, right of column 600
    rebuildBeatTimes(*store);
    redrawChart(*store, store->chart, chart);
    EXPECT_EQ(store->beatTimes(1), 5000);
    EXPECT_EQ(store->beatTimes(2), 100);
    EXPECT_EQ(chart.canvas.pixel(15, 30), static_cast<uint32_t>(kMarkCyan));
    EXPECT_EQ(chart.canvas.pixel(15, 269), static_cast<uint32_t>(kMarkCyan));
    EXPECT_EQ(chart.canvas.pixel(15, 270), 0u);
    EXPECT_EQ(chart.canvas.pixel(15, 29), 0u);
    EXPECT_EQ(chart.canvas.countColorInColumn(kMarkCyan, 15), 240);
    EXPECT_EQ(chart.canvas.countColorInColumn(kMarkCyan, 750), 240);
}

// At 0.15 columns per msec, 2000 msec ends the signal at column 300. Column 120 is sample 800,
// where the square wave steps, so that column has more than one blue pixel.
TEST(MainChart, AShortRecordingRunsOnAlongTheZeroLine) {
    ScriptedChart chart;
    auto store = chartedStore(chart, 2);
    redrawChart(*store, store->chart, chart);
    // Signal up to column 300, then the zero line (row 150) to column 600.
    for (int column = 301; column <= 600; ++column) {
        EXPECT_EQ(chart.canvas.pixel(column, 150), static_cast<uint32_t>(kTraceBlue)) << column;
        EXPECT_EQ(chart.canvas.countColorInColumn(kTraceBlue, column), 1) << column;
    }
    EXPECT_GT(chart.canvas.countColorInColumn(kTraceBlue, 120), 1);  // a step of the signal
    EXPECT_EQ(chart.canvas.countColorInColumn(kTraceBlue, 601), 0);
}

// Values at or below 0 become 0.001 and values at or above 1 become 0.999. Anything strictly
// inside is kept, even 1e-7 and 0.9999.
TEST(MainChart, TracesAreClampedInsideTheWindow) {
    // clang-format off
    const struct { float y, clamped; } cases[] = {
        {-5.0f, 0.001f}, {0.0f, 0.001f}, {1e-7f, 1e-7f}, {0.5f, 0.5f},
        {0.9999f, 0.9999f}, {1.0f, 0.999f}, {7.0f, 0.999f},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(clampToWindow(c.y), c.clamped) << c.y;
}

TEST(MainChart, TheScaleComesFromSamples100To1000OfLeads1To3) {
    // clang-format off
    const struct { int sample, lead; float ampMax; } cases[] = {
        {99, 1, 0.0f}, {100, 1, 3.0f}, {1000, 2, 3.0f}, {1001, 1, 0.0f}, {500, 3, 3.0f}, {500, 4, 0.0f},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each case uses a fresh store with a single −3 sample. ampMax becomes 3 only when that
        // sample is among samples 100 to 1000 of leads 1 to 3, and lead 4 does not count even
        // though leadCount is 4.
        auto store = newStoreWithState();
        store->leadCount = 4;
        store->sampleCount = 2000;
        store->wave(c.sample, c.lead) = -3.0f;
        EXPECT_EQ(mainChartAmplitude(*store), c.ampMax) << c.sample << " " << c.lead;
    }
}

TEST(MainChart, StartUpLineAndClearing) {
    ScriptedChart chart;
    auto store = newStoreWithState();
    store->wavePath.assign("d:\\data\\map\\abc.txt");
    store->sampleCount = 1000;
    store->wave(500, 3) = -2.0f;  // lead 3 counts for the scale even in a one-lead recording
    // ampMax is the size of the −2 sample.
    ASSERT_TRUE(startChart(*store, store->chart, chart));
    EXPECT_EQ(chart.textLines.front(), " d:\\data\\map\\abc.txt           ecg dataを表示");
    EXPECT_EQ(store->chart.ampMax, 2.0f);
    redrawChart(*store, store->chart, chart);
    EXPECT_TRUE(chart.textLines.empty());
}

// With no nonzero sample in the scale range, ampMax stays 0. startChart then shows the path with
// "No data!  Hit", takes the one scripted answer, closes the window once and returns false.
TEST(MainChart, NoDataEndsAfterOneAnswer) {
    ScriptedChart chart;
    chart.script.addLines({"abc"});
    auto store = newStoreWithState();
    store->wavePath.assign("d:\\data\\map\\abc.txt");
    store->sampleCount = 1000;
    store->wave(99, 1) = 5.0f;  // outside samples 100 to 1000
    EXPECT_FALSE(startChart(*store, store->chart, chart));
    EXPECT_EQ(chart.script.transcript[1], " d:\\data\\map\\abc.txt           No data!  Hit");
    EXPECT_FALSE(chart.isOpen);
    EXPECT_EQ(chart.closeCount, 1);
}

}  // namespace
}  // namespace tracemark
