#pragma once
// Picking a detected beat on the main chart, and the view of leads 1 to 3
// around it (200 msec before to 800 msec after).

#include <cstdint>

#include "chart/chart_state.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// The sample of the 4000-sample main chart under chart x (truncated).
int32_t mainChartSample(const ChartState& chart, float x);

/// The beat of beatTimes nearest to sample, of two equally near the first
/// entry (the later beat). Every entry takes part, the empty ones (0) too;
/// when none is nearer than 4000 samples, previous is returned.
int32_t nearestBeat(const Vec<int32_t, kMaxBeats>& beatTimes, int32_t sample, int32_t previous);

/// Whether a picked beat leaves room for the view: after 200 and at most 3600 msec.
bool pickInRange(int32_t beat);

/// The trace-picking command: the operator clicks near a beat on the main
/// chart and confirms; the nearest beat goes to the chart state's pickedBeat and to the console
/// line, and leads 1 to 3 around it are shown until one more press. A beat
/// out of range is reported on the redrawn main chart. Returns whether the
/// main chart must still be redrawn: false when the operator declines the
/// click or after a range error. Throws InputEnded when a window's input ends.
bool pickTraceCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart, LineSink& console);

}  // namespace tracemark
