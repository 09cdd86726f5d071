#pragma once
// tracemark-import: one command turns a recording in a format of the field
// into a recording the program opens, in the drive folder where it looks.
// The pieces are here as free functions so that each is tested on its own;
// runImport is the whole command, in its steps: plan, read, convert, write, report.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/import/source_record.h"

namespace tracemark {

enum class OutputUnit { MilliVolt, MicroVolt };

struct ImportOptions {
    std::string record;
    std::optional<std::string> leads;  ///< --leads as typed
    int64_t startMs = 0;               ///< --start in whole msec
    std::optional<int> seconds;        ///< --seconds, 1 to 30
    OutputUnit unit = OutputUnit::MilliVolt;
    std::optional<std::string> name;
    std::optional<std::string> drives;
    std::optional<std::string> annotator;  ///< --annotations: the WFDB annotation file of the beats
    std::optional<std::string> beatLabel;  ///< --beat-label: the EDF+ annotation text of the beats
    bool list = false;
    bool force = false;
    bool strict = false;              ///< --strict: a WFDB checksum that does not match refuses the record
    std::optional<int64_t> bridgeMs;  ///< --bridge: gaps of at most this many msec filled by a straight line
    bool followLinks = false;         ///< --follow-links: named files may be links out of the header's folder
    bool help = false;
    bool version = false;
};

/// Reads the command line (without the program name). Fails with the line for
/// the operator on a mistake in it (exit status 2).
Outcome<ImportOptions> parseImportOptions(const std::vector<std::string>& args);

/// How many mV one unit of a lead is: 1 for mV, 0.001 for uV/µV, 1000 for V,
/// 1e-6 for nV; nothing when the unit is not a voltage.
std::optional<double> milliVoltsPerUnit(const std::string& unit);

/// The leads to write, as channel indexes in column order. Without a list:
/// every voltage channel, at most 20. With one: numbers and ranges counted from
/// 1 over the channels that are not annotations ("1,2,7-12"), or labels ("II,V1").
Outcome<std::vector<int>> selectLeads(const std::vector<SourceChannel>& channels,
                                      const std::optional<std::string>& list);

/// The numbers of the lead list (--list, --leads) of each channel: 0 for annotation channels.
std::vector<int> leadNumbers(const std::vector<SourceChannel>& channels);

/// Decimals that keep a lead's resolution: at least 4; fewer than 10 when the
/// step is a decimal fraction that they show exactly, else enough for a
/// twentieth of the step. step is in the unit written.
int decimalsFor(double step);

/// A value with that many decimals; never "-0.0000".
std::string formatValue(double value, int decimals);

/// Record text as one printable line: control characters (also C1, and
/// newlines) shown escaped as \n, \r, \t, \xHH or \u00HH; all else kept.
std::string printableText(std::string_view text);

/// Whether name fits the program's file name answer: 1 to 12 letters, digits, _ and -.
bool fitsFileNameAnswer(const std::string& name);

/// The default name made to fit: other characters become _, and it is cut to 12.
std::string fittedDefaultName(const std::string& baseName);

/// The whole command: writes what the operator sees to out and err, returns the
/// exit status (0 done, 1 the record or the request failed, 2 a command-line mistake).
int runImport(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace tracemark
