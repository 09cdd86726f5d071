#pragma once
// tracemark-export: a peakR file as what other tools take in, with no window:
// a CSV table of the marks, a CSV table of the pages the correction visits and
// a PNG of the activation overview that the chart window's "m" shows, drawn by
// the same code. The font's libraries are loaded only for the PNG, so a CSV
// costs little more than starting a process.
//
// Sections of export_command.cpp: options and usage; reading the peakR file;
// reading the recording; writing; the run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/export_standard.h"
#include "peaks/doubtful.h"
#include "platform/big_memory.h"
#include "platform/command_line.h"  // CommandLineMistake, thrown for a mistake
#include "recording/store.h"

namespace tracemark {

struct ExportOptions {
    std::string csv, png, pages, recording;
    // The activation's tables (peaks/activation.h).
    std::string beatsSummary, groups, cycleLengths;
    int width = 1600;     // of the picture, in pixels
    int32_t seconds = 0;  // 0: from the recording
    bool help = false;
    bool version = false;
    std::vector<std::string> peakFiles;
    ReviewTuning tuning;             // --rule: the review's measured factors
    StandardExportOptions standard;  // --wfdb, --edf, --events (control/export_standard.h)
};

/// Reads the options (without the program name); "--name value" and
/// "--name=value" both work. Throws CommandLineMistake.
ExportOptions parseExportOptions(const std::vector<std::string>& args);

/// Refuses (throws CommandLineMistake) options that name no peakR file or
/// several, nothing to write, one file twice, or the peakR file or the
/// recording as an output; and --pages without a length.
void checkExportOptions(const ExportOptions& options);

/// The marks of a peakR file, its rows and the leads of its layout, or the line
/// that refuses it in the words of the interactive program's load command.
struct ExportTable {
    std::unique_ptr<PeakTable> peakR = std::make_unique<PeakTable>();
    int32_t rowCount = 0;
    int32_t leadCount = 0;
    std::optional<std::string> refusal;
};

/// Reads the peakR file at path; the leads come from its layout (9 columns a lead).
ExportTable readExportTable(const std::string& path);

/// Lead 1 of the recording and its length in msec, or the line that refuses it. The table
/// (2.4 MB) is made only when a recording is read, on huge pages where the system offers them:
/// a run without a recording never touches it.
struct ExportRecording {
    std::unique_ptr<BigObject<WaveTable>> wave;  // null until a recording is read
    int32_t sampleCount = 0;
    std::optional<std::string> refusal;
    int32_t leads = 1;  // the leads read (lead 1 first)
};

/// Reads lead 1 of the recording at path for seconds, or (seconds 0) for the
/// whole seconds of its lines that hold something, 1 to 30, as the program and
/// the batch take a recording.
ExportRecording readExportRecording(const std::string& path, int32_t seconds);
/// The same, reading leads 1 to leads, or fewer when the recording's first
/// line holds fewer values (at least lead 1): the review looks on every lead
/// for beats that lead 1 does not show.
ExportRecording readExportRecording(const std::string& path, int32_t seconds, int32_t leads);

/// The whole command: writes what the operator sees to out and err, returns the
/// exit status (0 every file written, 1 the peakR file or the recording refused
/// or a file not written, 2 a mistake on the command line).
int runExport(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace tracemark
