#pragma once
// The main chart: the first 4000 msec of lead 1 in blue, with a cyan mark at
// every detected beat, in the chart window that carries every later dialogue.

#include <cstdint>

#include "chart/chart_state.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

inline constexpr int32_t kTraceBlue = 0xF00000;  // 0x00BBGGRR
inline constexpr int32_t kMarkCyan = 0xFFFF00;
inline constexpr int32_t kMarkRed = 0x0000FF;
inline constexpr int kMainChartSamples = 4000;

/// Polyline of n chart points in blue: one move to the first point, then a
/// line to every point (the first draws a single pixel).
void GPL(ChartWindow& window, int16_t n, const float* x, const float* y);
/// The same in cyan.
void GPL2(ChartWindow& window, int16_t n, const float* x, const float* y);

/// Clamps a trace's chart y to the window's full height (rows 0 to 299).
float clampToWindow(float y);

/// Largest |wave| over samples 100..1000 of leads 1 to 3, whatever the lead
/// count; 0 when they hold no signal.
float mainChartAmplitude(const RecordingStore& store);

/// Opens the chart window and sets up the frame.
/// Returns false after the "No data!" exit (answer read, window closed).
bool startChart(const RecordingStore& store, ChartState& chartState, ChartWindow& chart);

/// Clears the window and draws lead 1 with the marks of beatTimes.
void redrawChart(const RecordingStore& store, ChartState& chartState, ChartWindow& chart);

}  // namespace tracemark
