#pragma once
// Pointing at a horizontal position of the chart with the mouse.

#include "platform/windows.h"

namespace tracemark {

/// Waits, with the cross-hair cursor, for a left or right press in the chart
/// window and sets x to the chart x of a left press (0.001 per pixel column,
/// in single precision), or to 0.5 for a right press. The cursor stays the
/// cross-hair afterwards. Throws InputEnded when the window is closed during
/// the wait.
void SELINTVL(ChartWindow& chart, float& x);

}  // namespace tracemark
