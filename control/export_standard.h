#pragma once
// tracemark-export's standard annotation files: the marks as a WFDB record
// (--wfdb DIR/REC: header, format-16 signals of the recording, the marks as
// REC.lat, and at the source record's own rate as REC.latRATE), as an
// annotation-only EDF+ file (--edf) and as a BIDS events table (--events),
// each lead named as the recording's sidecar (REC.json) names it.
//
// These options live beside the command's others (control/export_command.cpp),
// which hands them over here: their names, their checks and their writing.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peaks/doubtful.h"
#include "platform/command_line.h"
#include "recording/recording_sidecar.h"

namespace tracemark {

struct StandardExportOptions {
    std::string wfdb;        // DIR/REC
    std::string edf;         // FILE.edf
    std::string events;      // FILE.tsv
    int32_t sourceRate = 0;  // samples per second of the source record; 0: the sidecar's, if any
    std::string replay;      // --replay LOG: the peakR file built again (control/edit_replay.h)
};

/// These options, each with a value, read into options.
CommandLineTable standardExportOptionTable(StandardExportOptions& options);

/// Whether these options ask for a file.
bool asksStandardFiles(const StandardExportOptions& options);

/// Every file these options write, with the option that writes it.
std::vector<std::pair<std::string, std::string>> standardExportOutputs(const StandardExportOptions& options);

/// Refuses (throws CommandLineMistake) a record name WFDB cannot take,
/// --source-rate without --wfdb, and a file of these options that is the
/// peakR file, the recording or another output (otherOutputs: option, path).
void checkStandardExportOptions(const StandardExportOptions& options, const std::string& peakFile,
                                const std::string& recording,
                                const std::vector<std::pair<std::string, std::string>>& otherOutputs);

/// The help's section on these options.
std::string standardExportHelp();

/// The sidecar of the recording the marks were made on: REC.json beside the
/// recording, or, without one, beside NAMEpr.csv as NAME.json. Nothing when
/// there is none; a sidecar that cannot be read adds its warning to err.
std::optional<RecordingSidecar> findExportSidecar(const std::string& recording, const std::string& peakFile,
                                                  std::string& err);

/// The names of leads 1 to leadCount for the tables and the picture: the
/// sidecar's labels ("lead N" for a lead it leaves unnamed); empty without a sidecar.
std::vector<std::string> sidecarLeadNames(const RecordingSidecar* sidecar, int32_t leadCount);

/// What the writing needs besides the options.
struct StandardExportInput {
    const DoubtfulReview* review = nullptr;
    const RecordingSidecar* sidecar = nullptr;  // may be null
    std::string recording;                      // the recording's path, "" when not given
    int32_t seconds = 0;                        // recorded seconds, 0 when unknown
};

/// Writes every file asked for, each whatever became of the others; the
/// lines of those not written. Warnings (marks left out) go to err.
std::vector<std::string> writeStandardFiles(const StandardExportOptions& options,
                                            const StandardExportInput& input, std::string& err);

}  // namespace tracemark
