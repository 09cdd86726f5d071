#pragma once
// Bringing a lead of any sampling rate to 1000 samples per second.

#include <vector>

namespace tracemark {

/// Resamples values taken at samplesPerSecond (a whole number) to 1000 per second with libsoxr's
/// high-quality setting (linear phase, 20-bit accuracy), in double precision.
/// Output sample j lies at the time of input sample 0 plus j msec; there are
/// floor(values.size() × 1000 / samplesPerSecond) of them. Beyond both ends
/// the filter sees the values reflected about the end sample, which is close
/// but not exact: give it context around the stretch that matters.
/// A constant comes out as the very same constant. Returns an empty vector if
/// the resampler fails or its output would not be finite.
std::vector<double> resampleTo1000(const std::vector<double>& values, int samplesPerSecond);

}  // namespace tracemark
