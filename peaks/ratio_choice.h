#pragma once
// Choosing the detection ratio that fits a recording ("auto"): the beat detection is run unchanged
// at each candidate ratio on the slopes already computed, and the ratio whose beats are spaced most
// like a heart's is taken.

#include <cstdint>

#include "peaks/detection.h"
#include "recording/store.h"

namespace tracemark {

/// How plausibly a list of beats is spaced, judged by its intervals against the cycle and median.
struct BeatSpacing {
    int32_t beats = 0;
    int32_t intervals = 0;
    double medianMs = 0;  // of the intervals; 0 with fewer than two
    // The upper quartile of the intervals: the heart's cycle even when extra beats split up to 60 %
    // of the cycles (the median is the cycle only up to a third).
    int32_t upperQuartileMs = 0;
    int32_t tooShort = 0;    // under 250 msec or half the upper quartile: an extra beat (T wave, noise)
    int32_t tooLong = 0;     // over 1.8 times the median: a missed beat
    bool judgeable = false;  // at least three beats, and a median of at most 2 s (30 per minute)
    // The beats missed: round(length / median) - 1 for each interval over 1.8 times the median,
    // and (when the recording's length is known) for the stretch before the first beat and the
    // one after the last when they are as long; a long empty stretch weighs by the beats it lost.
    int32_t missedBeats = 0;

    /// Intervals that a missed or an extra beat explains.
    int32_t implausible() const { return tooShort + tooLong; }
    /// What the choice weighs: the extra beats and the beats missed, inside and at the ends.
    int32_t wrongBeats() const { return tooShort + missedBeats; }
    /// Many implausible intervals (at least two and more than one in twenty) or a rate over 200
    /// per minute: the beats look wrong to a reader.
    bool looksWrong() const;
};

/// The spacing of the beats in beats (times in msec in any order, 0 for an empty entry).
BeatSpacing spacingOf(const Vec<float, kMaxBeats>& beats);
/// The same, with the stretches before the first beat and after the last of a
/// recording of sampleCount msec counted for missedBeats.
BeatSpacing spacingOf(const Vec<float, kMaxBeats>& beats, int32_t sampleCount);

/// The candidate ratios, 0.1 to 1.0 in steps of 0.05; each is the float the answer "0.15" gives.
inline constexpr int kRatioCandidates = 19;
float candidateRatio(int index);

/// What auto chose: the ratio and the spacing of the beats found at it.
struct RatioChoice {
    float ratio = 0.1f;
    BeatSpacing spacing;
};

/// The candidate ratio whose beats have the fewest wrong beats (extra beats, and beats missed
/// inside and at the recording's ends), the smallest such ratio when several tie (so beats of a
/// second, less steep shape are kept); candidates whose beats cannot be judged are passed over,
/// and when none can be judged the choice is 0.1. Runs the beat
/// detection once per candidate in work; the store is not changed.
RatioChoice chooseRatio(const RecordingStore& store, DetectionWork& work);

/// Chooses the ratio as chooseRatio does, sets amplitudeRatio to it and detects the beats at it
/// (beatList, and beatTimes from it) as a ratio given by the operator would.
RatioChoice detectAtChosenRatio(RecordingStore& store, DetectionWork& work);

}  // namespace tracemark
