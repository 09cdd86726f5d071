#pragma once
// Automatic beat detection: the steepest falls of lead 1.

#include <span>

#include "recording/store.h"

namespace tracemark {

/// Working storage of the beat detection, kept so nothing is allocated per run.
struct DetectionWork {
    Vec<float, kMaxSamples> slopeWork;  // lead 1's slope per second; found beats are blanked
    float slopeMin = 0;
};

/// The detection over what it reads and writes alone. leadOneSlopes holds lead 1's slope per msec
/// of samples 1 .. n (entry i - 1 is sample i), n at most kMaxSamples; slopeWork, at least n long,
/// is overwritten in entries 0 .. n - 1 with the slope per second, blanked at the beats. beats is
/// filled with the samples of the beats in the order found, steepest first, then zeros (at most
/// 199, so the last entry is always 0). Returns the steepest fall (per second).
///
/// A beat is the earliest smallest slope of samples 100 .. n - 100 that is strictly below ratio
/// times the steepest fall of samples 2 .. n - 2; each beat found blanks the slopes from 100
/// samples before to 200 after it.
float detectBeats(std::span<const float> leadOneSlopes, float ratio, std::span<float> slopeWork,
                  std::span<float, kMaxBeats> beats);

/// The same over the store: fills beatList from deriv(., 1), sampleCount and amplitudeRatio,
/// working in work (slopeWork(1 .. sampleCount) and slopeMin, the steepest fall).
void detectBeats(RecordingStore& store, DetectionWork& work);

/// The same detection at ratio instead of amplitudeRatio, into beats instead of beatList: what
/// detectBeats would find with amplitudeRatio = ratio, bit for bit, the store left as it was.
void detectBeatsAt(const RecordingStore& store, float ratio, DetectionWork& work,
                   Vec<float, kMaxBeats>& beats);

/// Rebuilds beatTimes from beatList: the beats latest first, then zeros.
void rebuildBeatTimes(RecordingStore& store);

}  // namespace tracemark
