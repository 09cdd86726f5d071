#pragma once
// Plot primitives and chart coordinates.
//
// Charts are laid out in 32-bit float chart coordinates; pixel x is the
// integer part of 1000 x and pixel y that of 300 y, truncated toward zero
// (0.9 gives row 269, as 0.9 held in a float is slightly below 0.9). A clicked
// pixel column converts back as x = 0.001 * column.

#include <cstdint>

#include "platform/windows.h"

namespace tracemark {

int16_t pixelX(float x);
int16_t pixelY(float y);
float chartXOfColumn(int column);

/// Moves the current position to (ix, iy); nothing is drawn.
void PABS(ChartWindow& window, int16_t ix, int16_t iy);
/// Line in the current colour from the current position to (ix, iy), both ends drawn.
void PABSD(ChartWindow& window, int16_t ix, int16_t iy);
/// One segment from (ix1, iy1) to (ix2, iy2) in the current colour.
void LINE(ChartWindow& window, int16_t ix1, int16_t iy1, int16_t ix2, int16_t iy2);

}  // namespace tracemark
