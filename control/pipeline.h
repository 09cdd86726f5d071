#pragma once
// The automatic part of every run, the same in the interactive program and in
// tracemark-batch:
//
//   read -> preprocess -> detect -> calculate
//
// The recording is read (after the start-up dialogue, or from the batch's
// options); every lead is preprocessed (its mean removed, its slope at every
// msec computed) and the beats are detected on lead 1 (analyseRecording); the
// peakR marks are then calculated, on the operator's "c" in the interactive
// program and at once in the batch (calculatePeakR).

#include "peaks/detection.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Preprocesses leads 1..leadCount of a recording just read, the regression's
/// messages going to console, then detects the beats on lead 1: beatList in
/// the order found and beatTimes from it, latest first.
void analyseRecording(RecordingStore& store, DetectionWork& detection, LineSink& console);

/// Whether the chart has signal to scale to: leads 1 to 3 are not flat from 100
/// to 1000 msec. Without it the interactive program ends with "No data!" and the
/// batch writes nothing.
bool hasChartData(const RecordingStore& store);

}  // namespace tracemark
