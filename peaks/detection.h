#pragma once
// Automatic beat detection: the steepest falls of lead 1.

#include "recording/store.h"

namespace tracemark {

/// Working storage of the beat detection, kept so nothing is allocated per run.
struct DetectionWork {
    Vec<float, kMaxSamples> slopeWork;  // lead 1's slope per second; found beats are blanked
    float slopeMin = 0;
};

/// Fills beatList from deriv(., 1), sampleCount and amplitudeRatio: the beats in the order found,
/// steepest first, then zeros (at most 199, so entry 200 is always 0).
///
/// A beat is the earliest smallest slope of samples 100 .. sampleCount - 100 that is strictly
/// below amplitudeRatio times the steepest fall of samples 2 .. sampleCount - 2; each beat found
/// blanks the slopes from 100 samples before to 200 after it. Works in work:
/// slopeWork(1 .. sampleCount) is overwritten with the slope per second, blanked at the beats,
/// and slopeMin is the steepest fall.
void detectBeats(RecordingStore& store, DetectionWork& work);

/// The same detection at ratio instead of amplitudeRatio, into beats instead of beatList: what
/// detectBeats would find with amplitudeRatio = ratio, bit for bit, the store left as it was.
void detectBeatsAt(const RecordingStore& store, float ratio, DetectionWork& work,
                   Vec<float, kMaxBeats>& beats);

/// Rebuilds beatTimes from beatList: the beats latest first, then zeros.
void rebuildBeatTimes(RecordingStore& store);

}  // namespace tracemark
