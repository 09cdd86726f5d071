#include "chart/plot.h"

#include <cmath>
#include <cstdint>

namespace tracemark {

namespace {
/// Truncates toward zero, then keeps the low 16 bits as the signed coordinate.
/// A value no 32-bit integer holds (a scale that overflowed, say) is held at
/// the far edge of the 16-bit range, and a NaN gives 0: no conversion of a
/// value out of range, which would be undefined.
int16_t narrowTruncated(double scaled) {
    if (std::isnan(scaled)) return 0;
    if (scaled <= -2147483648.0) return INT16_MIN;
    if (scaled >= 2147483648.0) return INT16_MAX;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}
}  // namespace

// The product is formed exactly (in double), not rounded to float: 300 * 0.9f
// is 269.99999285..., which a float product would round up to 270.
int16_t pixelX(float x) { return narrowTruncated(1000.0 * x); }
int16_t pixelY(float y) { return narrowTruncated(300.0 * y); }
float chartXOfColumn(int column) { return 0.001f * static_cast<float>(column); }

void PABS(ChartWindow& window, int16_t ix, int16_t iy) { window.moveTo(ix, iy); }
void PABSD(ChartWindow& window, int16_t ix, int16_t iy) { window.lineTo(ix, iy); }

void LINE(ChartWindow& window, int16_t ix1, int16_t iy1, int16_t ix2, int16_t iy2) {
    window.moveTo(ix1, iy1);
    window.lineTo(ix2, iy2);
}

}  // namespace tracemark
