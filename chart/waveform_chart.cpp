/*
 * Sets up and draws the main chart. startChart opens the window, fills the sample axis and
 * measures the amplitude, and only when there is a signal fixes the frame and scales in the shared
 * chart state. redrawChart then plots lead 1 and the beat marks from that state. The frame runs
 * from x 0 to 0.6 and y 0.1 to 0.9, which is columns 0 to 600 and rows 30 to 269.
 */
#include "chart/waveform_chart.h"

#include <cmath>

#include "answers/answers.h"
#include "chart/plot.h"
#include "platform/lines.h"
#include "recording/file_paths.h"

namespace tracemark {

namespace {

void polyline(ChartWindow& window, int32_t colour, int16_t n, const float* x, const float* y) {
    window.setColorRgb(colour);
    // At least one point is needed: x[0] and y[0] are read before the loop, and the loop then
    // draws a line to that same first point.
    PABS(window, pixelX(x[0]), pixelY(y[0]));
    for (int i = 0; i < n; ++i) PABSD(window, pixelX(x[i]), pixelY(y[i]));
}

void setUpFrame(ChartState& chart) {
    chart.chartLeft = 0.0f;
    chart.chartTop = 0.1f;
    chart.chartRight = 0.6f;
    chart.chartBottom = 0.9f;
    // The midline is 0.5, row 150: a zero sample sits halfway down the frame.
    chart.chartMid = (chart.chartTop + chart.chartBottom) / 2.0f;
    // This is 0.6 / 4000 = 0.00015 per sample, so sample 4000 lands at x 0.6, column 600.
    chart.xPerSample = (chart.chartRight - chart.chartLeft) / static_cast<float>(kMainChartSamples);
    // A sample of plus or minus ampMax reaches the frame's top or bottom edge. With ampMax 0 this
    // would divide by zero, which is why startChart returns before it is called.
    chart.yPerUnit = (chart.chartBottom - chart.chartTop) / (2.0f * chart.ampMax);
}

void drawBeatMarks(const RecordingStore& store, const ChartState& chart, ChartWindow& window) {
    const float markY[2] = {chart.chartTop, chart.chartBottom};
    for (int j = 1; j < kMaxBeats && store.beatTimes(j) != 0; ++j) {
        // A beat at 1000 msec gives x 0.15, column 150.
        float x = static_cast<float>(store.beatTimes(j)) * chart.xPerSample + chart.chartLeft;
        const float markX[2] = {x, x};
        GPL2(window, 2, markX, markY);
    }
}

}  // namespace

void GPL(ChartWindow& window, int16_t n, const float* x, const float* y) {
    polyline(window, kTraceBlue, n, x, y);
}
void GPL2(ChartWindow& window, int16_t n, const float* x, const float* y) {
    polyline(window, kMarkCyan, n, x, y);
}

float clampToWindow(float y) {
    // The values are 0.001 and 0.999 rather than 0 and 1, so a clamped point stays on rows 0 and
    // 299 and never reaches row 300.
    if (y <= 0.0f) return 0.001f;
    if (y >= 1.0f) return 0.999f;
    return y;
}

float mainChartAmplitude(const RecordingStore& store) {
    // std::fmax keeps the value found so far when one of its arguments is a NaN, so a NaN sample
    // never becomes the maximum.
    float ampMax = -9999.0f;
    for (int i = 100; i <= 1000; ++i)
        for (int k = 1; k <= 3; ++k) ampMax = std::fmax(ampMax, std::fabs(store.wave(i, k)));
    return ampMax;
}

bool startChart(const RecordingStore& store, ChartState& chartState, ChartWindow& chart) {
    chart.open();
    say(chart, shownWavePath(store), "ecg dataを表示");
    // The axis covers the whole table, not only the recording: the main chart
    // always traces 4000 samples, and past the end of a shorter recording it
    // must run on along the zero line instead of jumping back to column 0.
    for (int i = 1; i <= kMaxSamples; ++i) chartState.sampleAxis(i) = static_cast<float>(i);
    chartState.ampMax = mainChartAmplitude(store);
    // Only an exact zero counts as no signal: every sample from 100 to 1000 msec of leads 1 to 3
    // is 0.
    if (chartState.ampMax == 0.0f) {
        say(chart, shownWavePath(store), "No data!  Hit");
        float discarded = 0.0f;
        readReal(chart, discarded);  // any answer ends the run, a number or not
        chart.close();
        return false;
    }
    setUpFrame(chartState);
    return true;
}

void redrawChart(const RecordingStore& store, ChartState& chart, ChartWindow& window) {
    window.clearScreen();
    for (int i = 1; i <= kMainChartSamples; ++i) {
        chart.plotX(i) = chart.xPerSample * chart.sampleAxis(i) + chart.chartLeft;
        // The sample is subtracted because rows grow downward, so positive amplitudes go up on the
        // main chart.
        chart.plotY(i) = clampToWindow(chart.chartMid - chart.yPerUnit * store.wave(i, 1));
    }
    GPL(window, kMainChartSamples, chart.plotX.data(), chart.plotY.data());
    drawBeatMarks(store, chart, window);
}

}  // namespace tracemark
