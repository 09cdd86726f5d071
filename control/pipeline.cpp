#include "control/pipeline.h"

#include "chart/waveform_chart.h"
#include "recording/preprocess.h"

namespace tracemark {

void analyseRecording(RecordingStore& store, DetectionWork& detection, LineSink& console) {
    preprocessLeads(store, console);
    for (int i = 1; i <= store.sampleCount; ++i) detection.slopeWork(i) = 0.0f;
    detectBeats(store, detection);
    rebuildBeatTimes(store);
}

bool hasChartData(const RecordingStore& store) { return mainChartAmplitude(store) != 0.0f; }

}  // namespace tracemark
