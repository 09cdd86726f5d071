#pragma once
// The calculation of the peakR table from the detected beats: one row per
// beat, on every lead the time of the lead's largest value within 100 msec of
// the beat, then marks of a lead 50 msec or less apart thinned by their slopes.

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Replaces peakR (all 200 rows of leads 1..leadCount) and peakRowCount from
/// beatTimes, wave and deriv, and sets sampleCount from recordSeconds. Writes
/// the "nlead" (pickedBeat, the beat the trace picking chose, 0 when none) and
/// "na" (peakRowCount) lines to console.
/// peakRowCount becomes the number of beats + 1: row 1 stays empty and rows 2
/// onwards hold the beats from the earliest. Reads beatTimes as it is; callers
/// rebuild it from beatList first.
void calculatePeakR(RecordingStore& store, LineSink& console, int32_t pickedBeat = 0);

/// The calculation command: asks in the chart window whether the marks may be
/// replaced; an answer of exactly "n" or "N" leaves everything unchanged, any
/// other answer runs calculatePeakR (with pickedBeat) and returns true. Throws
/// InputEnded when the chart's input has ended.
bool calculationCommand(RecordingStore& store, ChartWindow& chart, LineSink& console, int32_t pickedBeat = 0);

}  // namespace tracemark
