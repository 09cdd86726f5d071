// Fuzz target: the recording reader and what follows it. The input is a
// recording text; its first line's values give the lead count, and its lines
// are repeated to fill one second. Every value read is a finite float; a
// recording whose leads are all finite after the preprocessing goes through
// the chart, the detection and the calculation, and its peakR file loads back
// as what was saved.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "answers/list_values.h"
#include "chart/waveform_chart.h"
#include "control/pipeline.h"
#include "peaks/detection.h"
#include "platform/scripted.h"
#include "recording/preprocess.h"
#include "recording/store.h"
#include "recording/wave_reader.h"
#include "results/calculation.h"
#include "results/peak_file.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

namespace {

int leadsOnFirstLine(std::string_view text) {
    ListScanner scanner(text.substr(0, text.find('\n')));
    int leads = 0;
    for (ListItem item = scanner.next(); item.kind != ListItem::Kind::EndOfLine && leads < kMaxLeads;
         item = scanner.next())
        ++leads;
    return leads < 1 ? 1 : leads;
}

/// The text's lines repeated until one second's lines are there.
std::string oneSecondOf(std::string_view text) {
    if (text.empty()) return {};
    std::string line(text);
    if (line.back() != '\n') line.push_back('\n');
    std::size_t lines = 0;
    for (char c : line) lines += c == '\n';
    std::string recording;
    for (std::size_t have = 0; have < kSamplesPerSecond; have += lines) recording += line;
    return recording;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static RecordingStore store;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A fresh store for every input, without copying all 10 MB of it: only
    // the first second of the tables is ever used here.
    for (int lead = 1; lead <= kMaxLeads; ++lead) {
        std::fill_n(store.wave.column(lead), kSamplesPerSecond, 0.0f);
        std::fill_n(store.deriv.column(lead), kSamplesPerSecond, 0.0f);
    }
    store.beatList = {};
    store.beatTimes = {};
    store.peakR = {};
    store.peakRowCount = 0;
    static ChartState chartState;
    static DetectionWork detection;
    chartState = ChartState{};
    detection = DetectionWork{};
    store.leadCount = leadsOnFirstLine(text);
    store.recordSeconds = 1;
    store.sampleCount = kSamplesPerSecond;
    store.amplitudeRatio = 0.1f;
    WaveReadResult read = parseWave(oneSecondOf(text), store.leadCount, store.sampleCount, store.wave);
    if (read.status != WaveReadResult::Status::Ok) return 0;
    for (int lead = 1; lead <= store.leadCount; ++lead)
        for (int i = 1; i <= store.sampleCount; ++i)
            check(std::isfinite(store.wave(i, lead)), "a value read is finite");

    NoLines console;
    analyseRecording(store, detection, console);
    if (firstNonFiniteLead(store) != 0) return 0;  // refused after reading

    static ScriptedChart chart;  // one canvas for every input
    chart.script = Script();
    chart.script.add(ScriptStep::line("0"));
    if (!startChart(store, chartState, chart)) return 0;
    redrawChart(store, chartState, chart);
    calculatePeakR(store, console);
    std::string saved = formatPeakFile(store);
    PeakFileRead back = parsePeakFile(saved, store.leadCount);
    check(back.ok(), "a calculated table saves to a file that loads");
    static RecordingStore again;
    again.leadCount = store.leadCount;
    replacePeakTable(again, back);
    check(formatPeakFile(again) == saved, "what loads saves back the same");
    return 0;
}
