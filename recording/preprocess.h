#pragma once
// Lead preprocessing: every lead's mean removed, and its slope at every
// millisecond from a moving cubic fit over 15 samples within each second.

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Centres leads 1..leadCount of wave in place and fills deriv. Messages of
/// the regression go to console, one per affected window, in order.
void preprocessLeads(RecordingStore& store, LineSink& console);

}  // namespace tracemark
