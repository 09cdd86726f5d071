#pragma once
// The chart's working state, shared by the main chart, trace picking and the
// correction pages.

#include <cstdint>

#include "recording/store.h"

namespace tracemark {

/// The chart's frame, scales and plot buffers, set up by the chart start-up
/// and reused by trace picking and by the correction pages.
struct ChartState {
    float chartLeft = 0, chartRight = 0, chartTop = 0, chartBottom = 0, chartMid = 0;
    float xPerSample = 0;                // x step per sample on the 4000-sample main chart
    float xPerSampleWin = 0;             // x step per sample on the 1000-sample views
    float yPerUnit = 0;                  // y step per amplitude unit
    float ampMax = 0;                    // largest absolute sample of the scaled stretch; 0 means no signal
    int32_t windowStart = 0;             // first sample - 1 of a 1000-sample view or page
    int32_t pickedBeat = 0;              // the beat the trace picking chose, 0 until one is ("nlead")
    Vec<float, kMaxSamples> sampleAxis;  // sampleAxis(i) = i
    Vec<float, 4000> plotX, plotY;       // chart coordinates of the trace being drawn
};

}  // namespace tracemark
