#include "recording/import/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tracemark {

namespace {

/// Resamples at the rate, whose blocks of `block` samples last whole msec.
std::vector<double> resampledInBlocks(const std::vector<double>& values, double samplesPerSecond,
                                      std::size_t block) {
    if (values.empty() || block == 0) return {};
    auto outputCount = static_cast<std::size_t>(std::floor(values.size() * 1000.0 / samplesPerSecond + 1e-9));
    // The filter reaches some way beyond both ends. There the record is
    // continued by its point reflection about the end sample, which keeps the
    // value and the slope at the end: silence or a held value would put a
    // kink there, and the filter would ring with it. Half a second of it, in
    // whole blocks of input that last whole msec, so that the output still
    // starts at the time of values[0]; at a low rate at least kFilterReach
    // samples, as far as the filter reaches in input samples.
    constexpr std::size_t kFilterReach = 256;
    std::size_t wanted =
        std::max<std::size_t>(static_cast<std::size_t>(std::floor(samplesPerSecond)) / 2, kFilterReach);
    std::size_t padding = (wanted / block + 1) * block;
    std::size_t n = values.size();
    // The filter works on the values less the first, which it does not quite
    // keep (its gain at zero frequency is 1 only to 20 bits): a constant lead
    // is then all zeros, and comes out as the very same constant.
    const double offset = values[0];
    std::vector<double> padded;
    padded.reserve(n + 2 * padding);
    auto at = [&values, offset](std::size_t k) { return values[k] - offset; };
    for (std::size_t k = padding; k >= 1; --k) padded.push_back(2 * at(0) - at(std::min(k, n - 1)));
    for (std::size_t k = 0; k < n; ++k) padded.push_back(at(k));
    for (std::size_t k = 1; k <= padding; ++k)
        padded.push_back(2 * at(n - 1) - at(n - 1 - std::min(k, n - 1)));

    double outputPerInput = 1000.0 / samplesPerSecond;
    std::size_t paddedOutput = static_cast<std::size_t>(std::ceil(padded.size() * outputPerInput)) + 16;
    std::vector<double> output(paddedOutput);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    soxr_error_t error = soxr_oneshot(samplesPerSecond, 1000.0, 1, padded.data(), padded.size(), nullptr,
                                      output.data(), output.size(), &done, &io, &quality, nullptr);
    if (error) return {};
    auto first =
        static_cast<std::size_t>(std::llround(static_cast<double>(padding) * 1000 / samplesPerSecond));
    if (first + outputCount > done) return {};
    std::vector<double> result(output.begin() + static_cast<std::ptrdiff_t>(first),
                               output.begin() + static_cast<std::ptrdiff_t>(first + outputCount));
    for (double& value : result) {
        value += offset;
        if (!std::isfinite(value)) return {};  // values too large to filter
    }
    return result;
}

}  // namespace

std::vector<double> resampleTo1000(const std::vector<double>& values, int samplesPerSecond) {
    if (samplesPerSecond <= 0) return {};
    return resampledInBlocks(values, samplesPerSecond,
                             static_cast<std::size_t>(samplesPerSecond / std::gcd(samplesPerSecond, 1000)));
}

int64_t wholeMillisecondBlock(double samplesPerSecond) {
    if (!(samplesPerSecond > 0) || !std::isfinite(samplesPerSecond)) return 0;
    for (int64_t n = 1; n <= kMaxMillisecondBlock; ++n) {
        const double ms = static_cast<double>(n) * 1000 / samplesPerSecond;
        if (std::fabs(ms - std::round(ms)) <= 1e-6 && std::round(ms) >= 1) return n;
    }
    return 0;
}

std::vector<double> resampleTo1000AtRatio(const std::vector<double>& values, double samplesPerSecond) {
    return resampledInBlocks(values, samplesPerSecond,
                             static_cast<std::size_t>(wholeMillisecondBlock(samplesPerSecond)));
}

}  // namespace tracemark
