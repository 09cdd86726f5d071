#pragma once
// The automatic part of every run, the same in the interactive program, in
// tracemark-batch and in the menu's ratio command:
//
//   read -> refusals -> preprocess -> detect
//
// The recording is read (after the start-up dialogue, from a path given to the
// program, or from the batch's options), every lead is preprocessed (its mean
// removed, its slope at every msec computed), the beats are detected on lead 1,
// and a recording whose leads cannot be shown is refused (prepareRecording).
// The peakR marks are then calculated, on the operator's "c" in the
// interactive program and at once in the batch (calculatePeakR).

#include <functional>
#include <string>

#include "peaks/detection.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// The step at which prepareRecording refused a recording, or None.
enum class Refusal {
    None,           // read, preprocessed and detected, with signal to show
    Unread,         // the read step failed (and said why)
    NonFiniteLead,  // a lead's centred samples or slopes are not finite (firstNonFiniteLead names it)
    NoSignal,       // leads 1 to 3 are flat from 100 to 1000 msec: no chart to scale to
};

/// The one pipeline: read (the caller's step: it fills leadCount, recordSeconds,
/// sampleCount and wave from the recording, says why on failure and returns
/// false), then preprocess and detect (analyseRecording), then the refusals in
/// this order: a lead that is not finite, no signal. Returns the first step
/// that refused; the beats are detected whenever the recording was read.
Refusal prepareRecording(RecordingStore& store, DetectionWork& detection, LineSink& console,
                         const std::function<bool()>& read);

/// Makes store and detection ready for another recording, as new ones would be: only the cells
/// of the store the recording before used are cleared (renewStore), the rest being zero still;
/// the detection's work lists start anew. Every place that loads a recording into a store used
/// before resets through this.
void resetForRecording(RecordingStore& store, DetectionWork& detection);

/// Preprocesses leads 1..leadCount of a recording just read, the regression's
/// messages going to console, then detects the beats on lead 1 (redetect).
void analyseRecording(RecordingStore& store, DetectionWork& detection, LineSink& console);

/// Detects the beats on lead 1's slopes at amplitudeRatio: beatList in the
/// order found and beatTimes from it, latest first.
void redetect(RecordingStore& store, DetectionWork& detection);

/// The language of a refusal's line: the operator's (the program's windows) or
/// the batch's (its standard error, for scripts and logs).
enum class RefusalWording { Operator, Batch };

/// The line that says why a read recording at path was refused (NonFiniteLead
/// or NoSignal; empty for the others, whose step said why itself). Every
/// program words a refusal through this one table.
std::string refusalLine(Refusal refusal, const std::string& path, const RecordingStore& store,
                        RefusalWording wording);

/// Whether the chart has signal to scale to: leads 1 to 3 are not flat from 100
/// to 1000 msec. Without it the interactive program ends with "No data!" and the
/// batch writes nothing.
bool hasChartData(const RecordingStore& store);

}  // namespace tracemark
