#pragma once
// Automatic beat detection: the steepest falls of lead 1.

#include "recording/store.h"

namespace tracemark {

/// Fills beatList from deriv(., 1), sampleCount and amplitudeRatio: the beats in the order found,
/// steepest first, then zeros (at most 199, so entry 200 is always 0).
///
/// A beat is the earliest smallest slope of samples 100 .. sampleCount - 100 that is strictly
/// below amplitudeRatio times the steepest fall of samples 2 .. sampleCount - 2; each beat found
/// blanks the slopes from 100 samples before to 200 after it. Works in store.detection:
/// slopeWork(1 .. sampleCount) is overwritten with the slope per second, blanked at the beats,
/// and slopeMin is the steepest fall.
void detectBeats(RecordingStore& store);

/// Rebuilds beatTimes from beatList: the beats latest first, then zeros.
void rebuildBeatTimes(RecordingStore& store);

}  // namespace tracemark
