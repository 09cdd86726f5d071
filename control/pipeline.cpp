/*
 * Runs the steps shared by every program: the caller's read, then preprocessing and beat
 * detection, then the refusals checked in a fixed order. It also words a refusal for the operator
 * or for the batch, and resets a reused store and its detection work for the next recording.
 */
#include "control/pipeline.h"

#include <memory>

#include "answers/answers.h"
#include "chart/waveform_chart.h"
#include "recording/preprocess.h"
#include "recording/store_reuse.h"

namespace tracemark {

Refusal prepareRecording(RecordingStore& store, DetectionWork& detection, LineSink& console,
                         const std::function<bool()>& read) {
    // An unread recording is neither preprocessed nor detected.
    if (!read()) return Refusal::Unread;
    analyseRecording(store, detection, console);
    // A non-finite lead is checked before flat signal, so a recording with both faults is refused
    // as NonFiniteLead.
    if (firstNonFiniteLead(store) != 0) return Refusal::NonFiniteLead;
    if (!hasChartData(store)) return Refusal::NoSignal;
    return Refusal::None;
}

void resetForRecording(RecordingStore& store, DetectionWork& detection) {
    renewStore(store);
    forgetLatestAnswer();  // as a store made anew held a blank answer
    // Destroying and re-constructing in place gives detection the state of a freshly constructed
    // DetectionWork without replacing the object its callers hold.
    std::destroy_at(&detection);
    std::construct_at(&detection);
}

void analyseRecording(RecordingStore& store, DetectionWork& detection, LineSink& console) {
    preprocessLeads(store, console);
    redetect(store, detection);
}

void redetect(RecordingStore& store, DetectionWork& detection) {
    detectBeats(store, detection);
    rebuildBeatTimes(store);
}

std::string refusalLine(Refusal refusal, const std::string& path, const RecordingStore& store,
                        RefusalWording wording) {
    const bool operatorText = wording == RefusalWording::Operator;
    switch (refusal) {
        case Refusal::None:
        case Refusal::Unread:
            return "";
        case Refusal::NonFiniteLead: {
            // Calls firstNonFiniteLead again, so it names the right lead only while the store is
            // unchanged since prepareRecording.
            const std::string lead = std::to_string(firstNonFiniteLead(store));
            return operatorText ? path + "の誘導" + lead + "は値が大きすぎて平均または傾きが求められません。"
                                : path + ": lead " + lead + " is too large to centre or to take slopes of";
        }
        case Refusal::NoSignal:
            return operatorText ? path + "にはデータがありません（誘導1から3が100から1000msecまで平らです）。"
                                : path + ": no data (leads 1 to 3 are flat from 100 to 1000 msec)";
    }
    return "";
}

bool hasChartData(const RecordingStore& store) { return mainChartAmplitude(store) != 0.0f; }

}  // namespace tracemark
