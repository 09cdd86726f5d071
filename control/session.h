#pragma once
// The run's own working state beside the recording store. The store holds only
// what belongs to the recording; the chart's scales and plot buffers, the beat
// the trace picking chose and the detection's working storage belong to the run
// that uses them, and an operator's answer to the command that asked. The run holds
// one Session for all its recordings (on the heap: some 270 kB) and hands it to
// the commands that work in it.

#include "chart/chart_state.h"
#include "control/marks_guard.h"
#include "peaks/detection.h"

namespace tracemark {

struct Session {
    ChartState chartState;    // the main chart, the trace picking (and its picked beat) and the correction
    DetectionWork detection;  // the detection at start-up, the ratio command, auto and the hint
    MarksGuard guard;  // the recovery file, the metadata's ratio choice and the news of the recording open
};

}  // namespace tracemark
