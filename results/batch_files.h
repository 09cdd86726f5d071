#pragma once
// The files of a batch run besides the peakR file: the beat times and slopes
// written for a closer look.

#include <string>

#include "recording/store.h"

namespace tracemark {

/// The detected beats of beatTimes in msec, ascending, one per line.
std::string formatBeatTimes(const RecordingStore& store);

/// deriv of rows 1..sampleCount, one line per msec with leads 1..leadCount
/// across, separated by a blank. Each value has 9 significant digits, enough
/// to read back as the same 32-bit float.
std::string formatSlopes(const RecordingStore& store);

}  // namespace tracemark
