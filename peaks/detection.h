#pragma once
// Automatic beat detection: the steepest falls of lead 1.

#include "recording/store.h"

namespace tracemark {

/// Fills beatList from deriv(., 1), sampleCount and amplitudeRatio.
void detectBeats(RecordingStore& store);

/// Rebuilds beatTimes from beatList: the beats latest first, then zeros.
void rebuildBeatTimes(RecordingStore& store);

}  // namespace tracemark
