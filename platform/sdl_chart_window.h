#pragma once
// The chart window realised with SDL2 and SDL2_ttf.

#include <memory>

#include "platform/windows.h"

namespace tracemark {

/// Creates the SDL2 chart window (shown on open()). Messages about the
/// window system or a missing Japanese font go to console.
std::unique_ptr<ChartWindow> makeSdlChartWindow(LineSink& console);

}  // namespace tracemark
