#include "peaks/detection.h"

#include <algorithm>

namespace tracemark {
namespace {

constexpr int kFirstSearched = 100;  // and the last is sampleCount - 100
constexpr int kBlankBefore = 100;
constexpr int kBlankAfter = 200;
constexpr int kMaxPasses = kMaxBeats - 1;
constexpr float kNoMinimum = 9999.0f;

float steepestFall(const Vec<float, kMaxSamples>& slope, int sampleCount) {
    float slopeMin = kNoMinimum;
    for (int i = 2; i <= sampleCount - 2; ++i)
        if (slope(i) < slopeMin) slopeMin = slope(i);
    return slopeMin;
}

/// The smallest slope of the search range, the earliest of equal ones. passPos keeps the
/// previous pass's position when nothing lies below 9999.
float searchPass(const Vec<float, kMaxSamples>& slope, int sampleCount, int& passPos) {
    float passMin = kNoMinimum;
    for (int i = kFirstSearched; i <= sampleCount - kFirstSearched; ++i) {
        if (slope(i) < passMin) {
            passMin = slope(i);
            passPos = i;
        }
    }
    return passMin;
}

void blankAround(Vec<float, kMaxSamples>& slope, int sampleCount, int beat) {
    const int from = std::max(beat - kBlankBefore, 1);
    const int to = std::min(beat + kBlankAfter, sampleCount);
    for (int i = from; i <= to; ++i) slope(i) = 0.0f;
}

}  // namespace

void detectBeats(RecordingStore& store, DetectionWork& work) {
    const int sampleCount = store.sampleCount;
    for (int i = 1; i <= sampleCount; ++i) work.slopeWork(i) = store.deriv(i, 1) * 1000.0f;
    work.slopeMin = steepestFall(work.slopeWork, sampleCount);
    store.beatList.cells.fill(0.0f);

    // The threshold is not a stored quantity: it keeps the exact product.
    const double threshold = double(store.amplitudeRatio) * work.slopeMin;
    int passPos = 0;
    for (int j = 1; j <= kMaxPasses; ++j) {
        const float passMin = searchPass(work.slopeWork, sampleCount, passPos);
        if (!(passMin < threshold)) break;
        store.beatList(j) = static_cast<float>(passPos);
        blankAround(work.slopeWork, sampleCount, passPos);
    }
}

void rebuildBeatTimes(RecordingStore& store) {
    Vec<float, kMaxBeats> scratch = store.beatList;
    for (int n = 1; n <= kMaxBeats; ++n) {
        float best = 0.0f;
        int bestIndex = 0;
        for (int k = 1; k <= kMaxBeats; ++k) {
            if (scratch(k) >= best) {
                best = scratch(k);
                bestIndex = k;
            }
        }
        store.beatTimes(n) = static_cast<int32_t>(best);
        if (bestIndex > 0) scratch(bestIndex) = 0.0f;
    }
}

}  // namespace tracemark
