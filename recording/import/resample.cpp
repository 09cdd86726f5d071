#include "recording/import/resample.h"

#include <soxr.h>

#include <cmath>
#include <numeric>

namespace tracemark {

std::vector<double> resampleTo1000(const std::vector<double>& values, int samplesPerSecond) {
    if (values.empty()) return {};
    auto outputCount = static_cast<std::size_t>(std::floor(values.size() * 1000.0 / samplesPerSecond + 1e-9));
    // The filter reaches some way beyond both ends. There the record is
    // continued by its point reflection about the end sample, which keeps the
    // value and the slope at the end: silence or a held value would put a
    // kink there, and the filter would ring with it. Half a second of it, in
    // whole blocks of input that last whole msec, so that the output still
    // starts at the time of values[0].
    std::size_t block = static_cast<std::size_t>(samplesPerSecond / std::gcd(samplesPerSecond, 1000));
    std::size_t padding = (static_cast<std::size_t>(samplesPerSecond) / 2 / block + 1) * block;
    std::size_t n = values.size();
    std::vector<double> padded;
    padded.reserve(n + 2 * padding);
    for (std::size_t k = padding; k >= 1; --k) padded.push_back(2 * values[0] - values[std::min(k, n - 1)]);
    padded.insert(padded.end(), values.begin(), values.end());
    for (std::size_t k = 1; k <= padding; ++k)
        padded.push_back(2 * values[n - 1] - values[n - 1 - std::min(k, n - 1)]);

    double outputPerInput = 1000.0 / samplesPerSecond;
    std::size_t paddedOutput = static_cast<std::size_t>(std::ceil(padded.size() * outputPerInput)) + 16;
    std::vector<double> output(paddedOutput);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    soxr_error_t error = soxr_oneshot(samplesPerSecond, 1000.0, 1, padded.data(), padded.size(), nullptr,
                                      output.data(), output.size(), &done, &io, &quality, nullptr);
    if (error) return {};
    std::size_t first = padding * 1000 / static_cast<std::size_t>(samplesPerSecond);
    if (first + outputCount > done) return {};
    return std::vector<double>(output.begin() + static_cast<std::ptrdiff_t>(first),
                               output.begin() + static_cast<std::ptrdiff_t>(first + outputCount));
}

}  // namespace tracemark
