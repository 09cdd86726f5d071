#pragma once
// The chart window realised with SDL2 and SDL2_ttf.

#include <memory>
#include <stdexcept>

#include "platform/windows.h"

namespace tracemark {

/// Thrown by open() when the window cannot be opened; the reason has already
/// been written to the console in one line, so no one writes it again.
struct ChartWindowUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Creates the SDL2 chart window (shown on open()). Messages about the
/// window system or a missing Japanese font go to console.
std::unique_ptr<ChartWindow> makeSdlChartWindow(LineSink& console);

}  // namespace tracemark
