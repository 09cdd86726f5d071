/*
 * Scores a list of beat times by its intervals and uses that score to pick the detection ratio.
 * spacingOf sorts the non-zero times, derives the median and upper-quartile interval, and counts
 * intervals too short to be real beats as well as beats missed in long gaps and at the recording's
 * ends. chooseRatio runs detectBeatsAt once per candidate into a scratch list and keeps the
 * judgeable result with the fewest wrong beats. detectAtChosenRatio then repeats the detection at
 * that ratio into the store.
 */
#include "peaks/ratio_choice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tracemark {
namespace {

constexpr double kRefractoryMs = 250;      // no heart beats again this soon
constexpr double kShortOfCycle = 0.5;      // of the upper quartile: a beat this early is an extra one
constexpr double kLongOfMedian = 1.8;      // a gap this long holds a missed beat (a gap of two is 2)
constexpr double kSlowestMedianMs = 2000;  // 30 per minute: slower means most beats were missed
constexpr double kFastestMedianMs = 300;   // 200 per minute
constexpr int kFewestBeats = 3;

/// The median of sorted values.
double medianOf(const std::vector<int32_t>& sorted) {
    const std::size_t half = sorted.size() / 2;
    // An even count averages the middle pair: {400, 800, 820, 1600} gives 810.
    return sorted.size() % 2 ? sorted[half] : (double(sorted[half - 1]) + sorted[half]) / 2;
}

}  // namespace

bool BeatSpacing::looksWrong() const {
    if (intervals == 0) return false;
    // With 40 intervals at least three implausible ones are needed, since 2 * 20 = 40 is not more
    // than 40.
    const bool many = implausible() >= 2 && implausible() * 20 > intervals;
    return many || medianMs < kFastestMedianMs;
}

BeatSpacing spacingOf(const Vec<float, kMaxBeats>& beats) { return spacingOf(beats, 0); }

BeatSpacing spacingOf(const Vec<float, kMaxBeats>& beats, int32_t sampleCount) {
    std::vector<int32_t> times;
    for (float beat : beats.cells)
        if (beat != 0.0f) times.push_back(static_cast<int32_t>(beat));
    std::sort(times.begin(), times.end());
    BeatSpacing spacing;
    spacing.beats = static_cast<int32_t>(times.size());
    if (times.size() < 2) return spacing;
    std::vector<int32_t> intervals;
    for (std::size_t k = 1; k < times.size(); ++k) intervals.push_back(times[k] - times[k - 1]);
    spacing.intervals = static_cast<int32_t>(intervals.size());
    std::vector<int32_t> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    spacing.medianMs = medianOf(sorted);
    // Index size * 3 / 4 takes the element at or above the three-quarter point: with 4 intervals
    // it is the largest, at index 3.
    spacing.upperQuartileMs = sorted[sorted.size() * 3 / 4];
    auto missedIn = [&](double length) {
        // With a median of 800, a 2400 msec gap exceeds 1440 and counts round(3) - 1 = 2 missed
        // beats, while a 1400 msec gap counts none.
        return length > kLongOfMedian * spacing.medianMs
                   ? static_cast<int32_t>(std::lround(length / spacing.medianMs)) - 1
                   : 0;
    };
    for (int32_t interval : intervals) {
        spacing.tooShort += interval < kRefractoryMs || interval < kShortOfCycle * spacing.upperQuartileMs;
        spacing.tooLong += interval > kLongOfMedian * spacing.medianMs;
        spacing.missedBeats += missedIn(interval);
    }
    // The start and the end of the recording are no beats: the stretches run to them.
    if (sampleCount > 0)
        spacing.missedBeats += missedIn(times.front()) + missedIn(sampleCount - times.back());
    spacing.judgeable = spacing.beats >= kFewestBeats && spacing.medianMs <= kSlowestMedianMs;
    return spacing;
}

// Index 0 gives 0.10 and index 18 gives 1.00; dividing the exact whole percent by 100 rounds to
// the same float that parsing the decimal gives.
float candidateRatio(int index) { return static_cast<float>(10 + 5 * index) / 100.0f; }

RatioChoice chooseRatio(const RecordingStore& store, DetectionWork& work) {
    RatioChoice best;
    bool found = false;
    Vec<float, kMaxBeats> beats;
    for (int index = 0; index < kRatioCandidates; ++index) {
        const float ratio = candidateRatio(index);
        detectBeatsAt(store, ratio, work, beats);
        const BeatSpacing spacing = spacingOf(beats, store.sampleCount);
        if (!spacing.judgeable) continue;
        // Only a strictly lower count replaces the best, so on a tie the earlier, smaller ratio
        // stays.
        if (found && spacing.wrongBeats() >= best.spacing.wrongBeats()) continue;
        best = {ratio, spacing};
        found = true;
    }
    if (!found) {
        // With no judgeable candidate best.ratio is still 0.1, and the detection is run again so
        // that the reported spacing belongs to that ratio.
        detectBeatsAt(store, best.ratio, work, beats);
        best.spacing = spacingOf(beats, store.sampleCount);
    }
    return best;
}

RatioChoice detectAtChosenRatio(RecordingStore& store, DetectionWork& work) {
    const RatioChoice choice = chooseRatio(store, work);
    // detectBeats takes no ratio argument, so amplitudeRatio is set first, and beatTimes is
    // rebuilt only after beatList has been refilled.
    store.amplitudeRatio = choice.ratio;
    detectBeats(store, work);
    rebuildBeatTimes(store);
    return choice;
}

}  // namespace tracemark
