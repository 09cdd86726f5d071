#include "chart/trace_picking.h"

#include <algorithm>
#include <cstdlib>

#include "answers/answers.h"
#include "answers/fixed_text.h"
#include "chart/selection.h"
#include "chart/waveform_chart.h"
#include "platform/canvas.h"
#include "platform/lines.h"
#include "recording/file_paths.h"
#include "recording/recording_sidecar.h"

namespace tracemark {

namespace {

constexpr int32_t kBeforeBeat = 200;  // msec shown before the picked beat
constexpr int32_t kLatestBeat = 3600;
constexpr int kViewSamples = 1000;
constexpr int kViewLeads = 3;

void drawClickLine(ChartWindow& window, const ChartState& chart, float x) {
    const float lineX[2] = {x, x};
    const float lineY[2] = {chart.chartTop, chart.chartBottom};
    GPL2(window, 2, lineX, lineY);
}

/// Leads 1 to 3 on one zero line and one scale, positive amplitudes down
/// (the other way round from the main chart).
void drawThreeLeads(const RecordingStore& store, ChartState& chart, ChartWindow& window) {
    chart.xPerSampleWin = (chart.chartRight - chart.chartLeft) / static_cast<float>(kViewSamples);
    for (int k = 1; k <= kViewLeads; ++k) {
        for (int i = 1; i <= kViewSamples; ++i) {
            float value = store.wave(chart.windowStart + i, k);
            chart.plotX(i) = chart.xPerSampleWin * chart.sampleAxis(i) + chart.chartLeft;
            chart.plotY(i) = clampToWindow(chart.chartMid + chart.yPerUnit * value);
        }
        GPL(window, kViewSamples, chart.plotX.data(), chart.plotY.data());
    }
}

}  // namespace

// The quotient is truncated as formed, not first rounded to a float: column
// 600 is 3999.99997 samples, which a float quotient would round up to 4000.
int32_t mainChartSample(const ChartState& chart, float x) {
    float offset = x - chart.chartLeft;
    return static_cast<int32_t>(static_cast<double>(offset) / static_cast<double>(chart.xPerSample));
}

int32_t nearestBeat(const Vec<int32_t, kMaxBeats>& beatTimes, int32_t sample, int32_t previous) {
    int32_t best = kMainChartSamples;
    int32_t picked = previous;
    for (int j = 1; j <= kMaxBeats; ++j) {
        int32_t distance = std::abs(beatTimes(j) - sample);
        if (distance < best) {
            best = distance;
            picked = beatTimes(j);
        }
    }
    return picked;
}

bool pickInRange(int32_t beat) { return beat > kBeforeBeat && beat <= kLatestBeat; }

namespace {

/// The bottom row of the beat view names its three leads, when the recording's sidecar names them.
void nameThreeLeads(const RecordingStore& store, ChartWindow& chart) {
    const std::vector<std::string> labels = leadLabelsBeside(waveFileOnHost(store));
    std::string row;
    for (int32_t lead = 1; lead <= std::min<int32_t>(3, store.leadCount); ++lead) {
        const std::string name = lead <= static_cast<int32_t>(labels.size()) ? labels[lead - 1] : "";
        row += (row.empty() ? " 誘導" : "、誘導") + std::to_string(lead) + " " +
               std::string(prefixFittingColumns(name.empty() ? "-" : name, 20));
    }
    if (std::any_of(labels.begin(), labels.end(), [](const std::string& label) { return !label.empty(); }))
        chart.writeLineAtRow(kTextRows - 1, row);
}

}  // namespace

bool pickTraceCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart, LineSink& console) {
    say(chart, "選択する波形の線の近くをClick");
    float clickX = 0.0f;
    SELINTVL(chart, clickX);
    drawClickLine(chart, chartState, clickX);
    say(chart, "これでいいですか? <y/n>");
    if (answered(readAnswer(chart), 'n')) return false;

    int32_t clickSample = mainChartSample(chartState, clickX);
    chartState.pickedBeat = nearestBeat(store.beatTimes, clickSample, chartState.pickedBeat);
    if (!pickInRange(chartState.pickedBeat)) {
        // Shown over the fresh chart, under the menu's redraw it would be
        // erased before the operator could read it.
        redrawChart(store, chartState, chart);
        say(chart, "エラー、200から3600msecの範囲にしてください。");
        return false;
    }
    say(console, "選択した点（msec）", intItem(chartState.pickedBeat));

    chartState.windowStart = chartState.pickedBeat - kBeforeBeat;
    chart.clearScreen();
    say(chart, "selected time", intItem(chartState.windowStart));
    drawThreeLeads(store, chartState, chart);
    nameThreeLeads(store, chart);
    say(chart, "clickして下さい。");
    float ignored = 0.0f;
    SELINTVL(chart, ignored);
    return true;
}

}  // namespace tracemark
