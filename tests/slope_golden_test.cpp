// The slopes of a small recording against a least-squares fit of their own,
// computed here in long double: the cubic over the 15 samples around each
// sample, cut at both ends of every second, its derivative at the sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/scripted.h"
#include "recording/preprocess.h"

namespace tracemark {
namespace {

using Real = long double;

/// A lead with curvature at every scale the window sees, so that a window of
/// any other width, or in any other place, fits another cubic.
Real signal(int i) {
    return 2 + std::sin(Real(i) * 0.3L) + 0.5L * std::cos(Real(i) * 0.047L) + Real(i) * 1e-4L;
}

/// The derivative at sample i of the least-squares cubic through samples
/// first..last, solved by Gaussian elimination on the normal equations in x - i.
Real fittedSlope(const RecordingStore& store, int lead, int first, int last, int i) {
    Real a[4][5] = {};
    for (int k = first; k <= last; ++k) {
        Real x = k - i, powers[7] = {1};
        for (int p = 1; p < 7; ++p) powers[p] = powers[p - 1] * x;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) a[r][c] += powers[r + c];
            a[r][4] += powers[r] * store.wave(k, lead);
        }
    }
    for (int p = 0; p < 4; ++p) {
        for (int r = p + 1; r < 4; ++r) {
            Real factor = a[r][p] / a[p][p];
            for (int c = p; c < 5; ++c) a[r][c] -= factor * a[p][c];
        }
    }
    Real coef[4];
    for (int r = 3; r >= 0; --r) {
        Real sum = a[r][4];
        for (int c = r + 1; c < 4; ++c) sum -= a[r][c] * coef[c];
        coef[r] = sum / a[r][r];
    }
    return coef[1];
}

TEST(SlopeGolden, EverySampleMatchesAnIndependentFitOfItsWindow) {
    constexpr int kSeconds = 2;
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = 1;
    store->recordSeconds = kSeconds;
    store->sampleCount = kSeconds * kSamplesPerSecond;
    Real mean = 0;
    for (int i = 1; i <= store->sampleCount; ++i) {
        store->wave(i, 1) = static_cast<float>(signal(i));
        mean += store->wave(i, 1);
    }
    mean /= store->sampleCount;
    float before[2 * kSamplesPerSecond];
    for (int i = 1; i <= store->sampleCount; ++i) before[i - 1] = store->wave(i, 1);

    ScriptedConsole console;
    preprocessLeads(*store, console);

    // The lead is centred on its mean.
    for (int i = 1; i <= store->sampleCount; ++i)
        ASSERT_NEAR(store->wave(i, 1), before[i - 1] - mean, 1e-5) << "sample " << i;

    // Every slope is the fit of its window: i - 7 .. i + 7 within the second.
    // The program fits in single precision on the positions within the second,
    // whose cubes reach 1e9, so its slopes keep the fit's digits only near the
    // start of a second: there, in the windows cut by the second's start and
    // the first full ones, they agree to 1e-5, where a window of 13 or 17
    // samples, or one reaching into the second before, is off by 1e-4 to 1e-2.
    for (int second = 0; second < kSeconds; ++second) {
        const int base = second * kSamplesPerSecond;
        for (int p = 1; p <= 15; ++p) {
            int first = base + std::max(p - 7, 1), last = base + std::min(p + 7, kSamplesPerSecond);
            Real expected = fittedSlope(*store, 1, first, last, base + p);
            Real error = std::fabs(store->deriv(base + p, 1) - expected);
            EXPECT_LT(error, 3e-5L) << "sample " << base + p << " expected " << double(expected);
        }
    }
    EXPECT_TRUE(console.script.transcript.empty());
}

}  // namespace
}  // namespace tracemark
