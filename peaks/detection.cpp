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

/// The search range in blocks, each with its smallest slope and the earliest place of it, so that
/// a pass looks at the blocks' smallest slopes and only the blocks a blanking touched are searched
/// again. The first of the strictly smallest blocks holds the earliest smallest slope of the range.
class SearchBlocks {
public:
    SearchBlocks(const Vec<float, kMaxSamples>& slope, int sampleCount)
        : slope_(slope), first_(kFirstSearched), last_(sampleCount - kFirstSearched) {
        blocks_ = last_ >= first_ ? (last_ - first_) / kBlock + 1 : 0;
        for (int b = 0; b < blocks_; ++b) searchBlock(b);
    }

    /// The smallest slope of the search range, the earliest of equal ones. passPos keeps the
    /// previous pass's position when nothing lies below 9999.
    float pass(int& passPos) const {
        float passMin = kNoMinimum;
        for (int b = 0; b < blocks_; ++b) {
            if (blockMin_[b] < passMin) {
                passMin = blockMin_[b];
                passPos = blockPos_[b];
            }
        }
        return passMin;
    }

    /// Searches again the blocks that samples from .. to lie in.
    void changed(int from, int to) {
        from = std::max(from, first_), to = std::min(to, last_);
        if (from > to) return;
        for (int b = (from - first_) / kBlock; b <= (to - first_) / kBlock; ++b) searchBlock(b);
    }

private:
    static constexpr int kBlock = 256;

    void searchBlock(int b) {
        float blockMin = kNoMinimum;
        int blockPos = 0;
        const int to = std::min(first_ + (b + 1) * kBlock - 1, last_);
        for (int i = first_ + b * kBlock; i <= to; ++i) {
            if (slope_(i) < blockMin) {
                blockMin = slope_(i);
                blockPos = i;
            }
        }
        blockMin_[b] = blockMin;
        blockPos_[b] = blockPos;
    }

    const Vec<float, kMaxSamples>& slope_;
    int first_, last_, blocks_;
    float blockMin_[kMaxSamples / kBlock + 1];
    int blockPos_[kMaxSamples / kBlock + 1];
};

void blankAround(Vec<float, kMaxSamples>& slope, int sampleCount, int beat, SearchBlocks& blocks) {
    const int from = std::max(beat - kBlankBefore, 1);
    const int to = std::min(beat + kBlankAfter, sampleCount);
    for (int i = from; i <= to; ++i) slope(i) = 0.0f;
    blocks.changed(from, to);
}

}  // namespace

void detectBeats(RecordingStore& store, DetectionWork& work) {
    detectBeatsAt(store, store.amplitudeRatio, work, store.beatList);
}

void detectBeatsAt(const RecordingStore& store, float ratio, DetectionWork& work,
                   Vec<float, kMaxBeats>& beats) {
    const int sampleCount = store.sampleCount;
    for (int i = 1; i <= sampleCount; ++i) work.slopeWork(i) = store.deriv(i, 1) * 1000.0f;
    work.slopeMin = steepestFall(work.slopeWork, sampleCount);
    beats.cells.fill(0.0f);

    // The threshold is not a stored quantity: it keeps the exact product.
    const double threshold = double(ratio) * work.slopeMin;
    int passPos = 0;
    SearchBlocks blocks(work.slopeWork, sampleCount);
    for (int j = 1; j <= kMaxPasses; ++j) {
        const float passMin = blocks.pass(passPos);
        if (!(passMin < threshold)) break;
        beats(j) = static_cast<float>(passPos);
        blankAround(work.slopeWork, sampleCount, passPos, blocks);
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
