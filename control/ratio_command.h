#pragma once
// The menu's "a": the beat detection again with another amplitude ratio.

#include <optional>
#include <string>

#include "peaks/detection.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Asks in the chart window for an amplitude ratio from 0.1 to 1.0 (answer
/// rules of the start-up dialogue; a slash keeps the current ratio; an answer
/// out of range is asked again) or "auto" (the ratio chooseRatio takes, named
/// on the console), sets amplitudeRatio and runs the beat
/// detection again on the slopes already computed (beatList and beatTimes
/// both). Writes the number of beats
/// found to the console, then the hint of detectionHint if there is one. The peakR table is untouched (the
/// calculation "c" uses the new beats). The caller redraws the chart with the new marks.
void amplitudeRatioCommand(RecordingStore& store, DetectionWork& work, ChartWindow& chart,
                           ConsoleWindow& console);

/// Detects the beats at the ratio auto chooses (detectAtChosenRatio) and names it on the console.
void detectAtAutoRatio(RecordingStore& store, DetectionWork& work, LineSink& console);

/// One console line when the beats in beatList look wrong (BeatSpacing::looksWrong) and auto
/// would choose another ratio: what looks wrong and which ratio auto takes. Runs the detection at
/// the candidate ratios in work only when the beats look wrong; the store is not changed.
std::optional<std::string> detectionHint(const RecordingStore& store, DetectionWork& work);

/// Writes the line of detectionHint to the console, if there is one.
void sayDetectionHint(const RecordingStore& store, DetectionWork& work, LineSink& console);

/// The number of beats in beatList.
int32_t detectedBeatCount(const RecordingStore& store);

}  // namespace tracemark
