#include "platform/sdl_chart_window.h"

namespace tracemark {

std::unique_ptr<ChartWindow> makeSdlChartWindow(LineSink&) { return nullptr; }

}  // namespace tracemark
