#pragma once
// tracemark-batch: the automatic part of a TRACEMARK run for many recordings
// at once, without windows. Each recording is read, preprocessed, its beats
// detected and its peakR marks calculated; the peakR file is written where the
// interactive program would look for it, so the operator only loads and corrects.
//
// Sections of batch.cpp: options and usage; one recording; the run over all recordings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peaks/detection.h"
#include "platform/command_line.h"  // CommandLineMistake, thrown for a mistake
#include "recording/store.h"

namespace tracemark {

struct BatchOptions {
    int32_t leads = 0;
    int32_t seconds = 0;
    float ratio = 0.1f;
    bool autoRatio = false;   // --ratio auto: each recording's ratio chosen from its beats
    bool ratioGiven = false;  // --ratio with a number: the metadata file says so
    std::string outDir, beatsOut, slopesOut;
    std::string beats;  // --beats FILE: the beat times to mark at, in place of the detected ones
    int32_t jobs = 1;
    bool help = false;
    bool version = false;
    bool force = false;  // replace peakR files that are already there
    std::vector<std::string> recordings;
};

/// Reads the options; "--name value", "--name=value", "-j N" and "-jN" all work.
/// Throws CommandLineMistake.
BatchOptions parseOptions(int argc, char** argv);

/// Refuses (throws CommandLineMistake) options that leave out what every run needs.
void checkComplete(const BatchOptions& options);

/// The peakR file of every recording, refused when two would be the same file.
std::vector<std::string> peakFilesOf(const BatchOptions& options);

/// Refuses (throws CommandLineMistake) --beats-out or --slopes-out naming one of the
/// run's recordings or peakR files, or both naming the same file.
void checkExtraOutputs(const BatchOptions& options, const std::vector<std::string>& peakFiles);

/// What became of one recording, with its line for standard error.
struct RecordingOutcome {
    enum class Kind { Marked, Kept, Failed } kind = Kind::Marked;
    std::optional<std::string> line;
    std::optional<float> chosenRatio;  // what --ratio auto chose for a recording marked
};

/// Marks one recording in store and detection (which are reset first) and
/// writes its files. An existing peakR file is kept unless options.force; a
/// lack of memory fails this recording alone.
RecordingOutcome markRecording(RecordingStore& store, DetectionWork& detection, const BatchOptions& options,
                               const std::string& recording, const std::string& peakFile);

/// Marks every recording with options.jobs workers, each with a store of its
/// own, reused for its recordings and on 2 MiB huge pages where the system
/// offers them (6 MiB a worker then, 5 MiB otherwise), and reading a recording
/// 64 KiB at a time.
/// Returns what became of each recording, in the order given.
std::vector<RecordingOutcome> markAll(const BatchOptions& options, const std::vector<std::string>& peakFiles);

/// The whole command: its exit status (0 all marked or kept, 1 any failed, 2
/// a mistake on the command line), with the help on standard output and the
/// failure and kept lines, then a summary of a run of several, on standard error.
int runBatch(int argc, char** argv);

}  // namespace tracemark
