#pragma once
// Beats given instead of detected: a file of beat times (one msec value a
// line, as tracemark-import writes a record's expert beats to REC.beats.txt
// and tracemark-batch --beats-out writes the beats it found) takes the place
// of the detection's beats, and the marks are then calculated at those beats
// as "c" calculates them at the detected ones.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/store.h"

namespace tracemark {

/// The beats of a file, ascending and each once, or why the file is refused.
struct GivenBeats {
    std::vector<int32_t> timesMs;
    std::optional<std::string> refusal;  // "line 3: 'x' is not a time in msec", ...
};

/// The beat times of content: a number a line (decimals rounded to the
/// nearest msec; blank lines and lines starting with '#' skipped), each from 1
/// to sampleCount msec, at most kMaxBeats - 1 beats (as the detection keeps).
GivenBeats parseGivenBeats(std::string_view content, int32_t sampleCount);

/// parseGivenBeats of the file at path; a file that cannot be read is refused with the reason.
GivenBeats readGivenBeats(const std::string& path, int32_t sampleCount);

/// Puts the beats in the store in place of the detected ones: beatList holds
/// them (0 after the last) and beatTimes is rebuilt from it, as after a detection.
void useGivenBeats(RecordingStore& store, const std::vector<int32_t>& timesMs);

/// How the beats of a calculation were found, for the marks' metadata:
/// "given by FILE (N beats)" or "detected at ratio R". A hook for the metadata file's
/// writer, which records where the marks came from.
std::string beatsOriginText(const std::string& beatsFile, std::size_t beatCount, float ratio);

/// The beats of the store's beat list (its entries that are not 0).
std::size_t beatCountOf(const RecordingStore& store);

}  // namespace tracemark
