#pragma once
// What tracemark-import writes beside the recording's text: the sidecar
// REC.json (each lead's label, unit, original rate and source signal; the
// source file, its start and the segment's; the annotations found) and, when
// the record holds beat annotations, REC.beats.txt: one beat time in msec on
// the recording's time axis a line (its first line is 1 msec).
//
// The beats come from a WFDB annotation file (--annotations NAME, by default
// atr when the record has one), counted when their type is a beat's, or from
// the EDF+ annotations whose text is --beat-label TEXT.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/import/source_record.h"
#include "recording/recording_sidecar.h"

namespace tracemark {

/// The beat types of the MIT annotation codes: N L R a V F J A S E j / Q B ? e n f r.
bool isMitBeatType(int type);

/// The times (in samples of the file, from 0) of the beat annotations of an
/// annotation file in the MIT format, in the order of the file; or the line
/// that says where it is damaged.
Outcome<std::vector<int64_t>> readMitBeatSamples(const std::string& bytes);

/// The onsets in seconds of the annotations of EDF+ annotation bytes (the
/// lists of one data record's annotation signal) whose text is label.
std::vector<double> edfAnnotationOnsets(const std::string& bytes, const std::string& label);

/// What the import keeps besides the text: the sidecar and the beats.
struct ImportSidecar {
    RecordingSidecar sidecar;
    std::optional<std::vector<int64_t>> beatTimesMs;  // nothing: the record holds no beats asked for
};

/// What the import needs to describe its recording.
struct ImportDescription {
    std::string recordPath;
    std::vector<int> leads;     // channel indexes in column order
    std::vector<double> rates;  // their rates (a non-whole one as the record gives it)
    int seconds = 0;
    int64_t startMs = 0;
    bool microVolts = false;
    std::optional<std::string> annotator;  // --annotations
    std::optional<std::string> beatLabel;  // --beat-label
};

/// The sidecar and the beats of a record, or the line that refuses an
/// annotation file or label asked for and not found or damaged. A default
/// annotator (atr) that cannot be read adds its warning to err.
Outcome<ImportSidecar> describeImport(SourceRecord& record, const ImportDescription& description,
                                      std::string& err);

/// Writes REC.json and REC.beats.txt (or removes an older REC.beats.txt when
/// there are no beats) beside outputPath (REC.txt); the line of a failure.
/// Adds the line that reports the beats to out.
std::optional<std::string> writeImportSidecar(ImportSidecar& described, const std::string& outputPath,
                                              std::string& out);

}  // namespace tracemark
