#pragma once
// The run's own working state beside the recording store. The store holds only
// what belongs to the recording; the chart's scales and plot buffers and the
// detection's working storage belong to the run that uses them. The run holds
// one Session for all its recordings (on the heap: some 270 kB) and hands it to
// the commands that work in it.

#include "chart/chart_state.h"
#include "control/marks_guard.h"
#include "peaks/detection.h"

namespace tracemark {

struct Session {
    ChartState chartState;    // the main chart, the trace picking and the correction draw with it
    DetectionWork detection;  // the detection at start-up, the ratio command, auto and the hint
    MarksGuard guard;  // the recovery file, the metadata's ratio choice and the news of the recording open
};

}  // namespace tracemark
