#pragma once
// Bringing a lead of any sampling rate to 1000 samples per second.

#include <cstdint>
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

/// The most samples a block of whole msec may hold (see wholeMillisecondBlock).
constexpr int64_t kMaxMillisecondBlock = 100000;

/// The fewest samples at samplesPerSecond (any rate) that last whole msec (to
/// a millionth of a msec): 64 at 12.8 per second, 1000 at 1e6/1667; 0 when
/// more than kMaxMillisecondBlock would be needed.
int64_t wholeMillisecondBlock(double samplesPerSecond);

/// As resampleTo1000, for a rate that is no whole number (12.8, 599.88): at
/// the true ratio, output sample j at the time of input sample 0 plus j msec,
/// floor(values.size() × 1000 / samplesPerSecond) of them. Empty when the
/// resampler fails or the rate has no block of whole msec.
std::vector<double> resampleTo1000AtRatio(const std::vector<double>& values, double samplesPerSecond);

}  // namespace tracemark
