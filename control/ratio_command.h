#pragma once
// The menu's "a": the beat detection again with another amplitude ratio.

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Asks in the chart window for an amplitude ratio from 0.1 to 1.0 (answer
/// rules of the start-up dialogue; a slash keeps the current ratio; an answer
/// out of range is asked again), sets amplitudeRatio and runs the beat
/// detection again on the slopes already computed (beatList and beatTimes
/// both). Writes the number of beats
/// found to the console. The peakR table is untouched (the calculation "c"
/// uses the new beats). The caller redraws the chart with the new marks.
void amplitudeRatioCommand(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console);

/// The number of beats in beatList.
int32_t detectedBeatCount(const RecordingStore& store);

}  // namespace tracemark
