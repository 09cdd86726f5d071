#include "peaks/detection.h"

#include <algorithm>
#include <cassert>

namespace tracemark {
namespace {

constexpr int kFirstSearched = 100;  // and the last is sampleCount - 100
constexpr int kBlankBefore = 100;
constexpr int kBlankAfter = 200;
constexpr int kMaxPasses = kMaxBeats - 1;
constexpr float kNoMinimum = 9999.0f;

/// Sample i (from 1) of a span that starts at sample 1.
float& at(std::span<float> samples, int i) { return samples[static_cast<std::size_t>(i - 1)]; }

float steepestFall(std::span<float> slope, int sampleCount) {
    float slopeMin = kNoMinimum;
    for (int i = 2; i <= sampleCount - 2; ++i)
        if (at(slope, i) < slopeMin) slopeMin = at(slope, i);
    return slopeMin;
}

/// The search range in blocks, each with its smallest slope and the earliest place of it, so that
/// a pass looks at the blocks' smallest slopes and only the blocks a blanking touched are searched
/// again. The first of the strictly smallest blocks holds the earliest smallest slope of the range.
class SearchBlocks {
public:
    SearchBlocks(std::span<float> slope, int sampleCount)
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
            if (at(slope_, i) < blockMin) {
                blockMin = at(slope_, i);
                blockPos = i;
            }
        }
        blockMin_[b] = blockMin;
        blockPos_[b] = blockPos;
    }

    std::span<float> slope_;
    int first_, last_, blocks_;
    float blockMin_[kMaxSamples / kBlock + 1];
    int blockPos_[kMaxSamples / kBlock + 1];
};

void blankAround(std::span<float> slope, int sampleCount, int beat, SearchBlocks& blocks) {
    const int from = std::max(beat - kBlankBefore, 1);
    const int to = std::min(beat + kBlankAfter, sampleCount);
    for (int i = from; i <= to; ++i) at(slope, i) = 0.0f;
    blocks.changed(from, to);
}

}  // namespace

float detectBeats(std::span<const float> leadOneSlopes, float ratio, std::span<float> slopeWork,
                  std::span<float, kMaxBeats> beats) {
    assert(leadOneSlopes.size() <= std::size_t{kMaxSamples} && slopeWork.size() >= leadOneSlopes.size() &&
           "at most kMaxSamples slopes, and room for all of them");
    const int sampleCount = static_cast<int>(leadOneSlopes.size());
    for (int i = 1; i <= sampleCount; ++i)
        at(slopeWork, i) = leadOneSlopes[static_cast<std::size_t>(i - 1)] * 1000.0f;
    const float slopeMin = steepestFall(slopeWork, sampleCount);
    std::fill(beats.begin(), beats.end(), 0.0f);

    // The threshold is not a stored quantity: it keeps the exact product.
    const double threshold = double(ratio) * slopeMin;
    int passPos = 0;
    SearchBlocks blocks(slopeWork, sampleCount);
    for (int j = 1; j <= kMaxPasses; ++j) {
        const float passMin = blocks.pass(passPos);
        if (!(passMin < threshold)) break;
        at(beats, j) = static_cast<float>(passPos);
        blankAround(slopeWork, sampleCount, passPos, blocks);
    }
    return slopeMin;
}

void detectBeats(RecordingStore& store, DetectionWork& work) {
    detectBeatsAt(store, store.amplitudeRatio, work, store.beatList);
}

void detectBeatsAt(const RecordingStore& store, float ratio, DetectionWork& work,
                   Vec<float, kMaxBeats>& beats) {
    // A sample count below 0 reads nothing, as the loops over 1 .. sampleCount did.
    const auto sampleCount = static_cast<std::size_t>(std::max(store.sampleCount, 0));
    work.slopeMin =
        detectBeats(std::span(store.deriv.column(1), sampleCount), ratio, work.slopeWork.cells, beats.cells);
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
