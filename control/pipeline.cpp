#include "control/pipeline.h"

#include "chart/waveform_chart.h"
#include "recording/preprocess.h"

namespace tracemark {

Refusal prepareRecording(RecordingStore& store, DetectionWork& detection, LineSink& console,
                         const std::function<bool()>& read) {
    if (!read()) return Refusal::Unread;
    analyseRecording(store, detection, console);
    if (firstNonFiniteLead(store) != 0) return Refusal::NonFiniteLead;
    if (!hasChartData(store)) return Refusal::NoSignal;
    return Refusal::None;
}

void analyseRecording(RecordingStore& store, DetectionWork& detection, LineSink& console) {
    preprocessLeads(store, console);
    redetect(store, detection);
}

void redetect(RecordingStore& store, DetectionWork& detection) {
    detectBeats(store, detection);
    rebuildBeatTimes(store);
}

bool hasChartData(const RecordingStore& store) { return mainChartAmplitude(store) != 0.0f; }

}  // namespace tracemark
