#pragma once
// The recording's sidecar: REC.json beside REC.txt, written by tracemark-import,
// says what the columns of the text are (each lead's label, unit, original rate
// and source signal), where the text came from (the source file, its start, the
// segment's start) and which annotations the source holds. The text itself keeps
// its plain layout; everything a lead name or a start time needs is here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracemark {

/// One column of the recording.
struct SidecarLead {
    std::string label;                  ///< as the source names it, UTF-8 ("" when it has none)
    std::string unit;                   ///< the unit of the values written ("mV", "uV", or the source's)
    std::string sourceUnit;             ///< the unit of the source signal
    double sourceSamplesPerSecond = 0;  ///< the source signal's rate (0 when unknown)
    int32_t sourceSignal = 0;           ///< the signal's number in the source, from 1
};

struct RecordingSidecar {
    std::string sourceFile;     ///< the record the import read, as it was named
    std::string sourceFormat;   ///< "WFDB", "EDF+", ...
    std::string sourceStart;    ///< the source's start as it gives it ("" when it does not)
    std::string startIso;       ///< the segment's start, "YYYY-MM-DDThh:mm:ss.sss" ("" when unknown)
    std::string patient;        ///< the source's patient line (EDF), "" when none
    std::string recordingLine;  ///< the source's recording line (EDF), "" when none
    int64_t startMs = 0;        ///< --start: the segment's start in the source, msec
    int32_t seconds = 0;        ///< seconds written
    std::vector<SidecarLead> leads;
    std::vector<std::string> annotationFiles;     ///< annotation files beside a WFDB header
    std::vector<std::string> annotationChannels;  ///< annotation signals of an EDF+/BDF+ file
    std::string beatsFile;                        ///< REC.beats.txt when the import wrote one, else ""
    std::string beatsSource;  ///< what the beats were read from ("100.atr", "EDF Annotations: N")
    int32_t beatCount = 0;
};

/// The exact bytes of the sidecar (JSON, UTF-8, two-space indent, "\n" ends).
std::string formatSidecar(const RecordingSidecar& sidecar);

/// The sidecar in text, or nothing with why set to the reason.
std::optional<RecordingSidecar> parseSidecar(std::string_view text, std::string& why);

/// REC.json for REC.txt (any other name: the name with ".json" added).
std::string sidecarPathFor(const std::string& recordingPath);

/// REC.beats.txt for REC.txt.
std::string beatsPathFor(const std::string& recordingPath);

/// The name of lead (from 1) for messages and files: its label when the
/// sidecar gives one, else "" (the caller says "lead N").
std::string sidecarLeadLabel(const RecordingSidecar* sidecar, int32_t lead);

/// The labels of the leads of the sidecar beside the recording at
/// recordingPath (REC.json beside REC.txt), lead 1 first; empty when there is
/// none or it cannot be read.
std::vector<std::string> leadLabelsBeside(const std::string& recordingPath);

/// "YYYY-MM-DDThh:mm:ss" (with ".sss" when the msec are not 0) of a start the
/// source gives ("YYYY-MM-DD hh:mm:ss" of EDF, "dd/mm/yyyy hh:mm:ss[.sss]" or
/// "hh:mm:ss dd/mm/yyyy" of WFDB) moved on by offsetMs; "" when it names no date and time.
std::string isoStartAfter(const std::string& sourceStart, int64_t offsetMs);

/// The parts of an ISO start ("YYYY-MM-DDThh:mm:ss[.sss]"); false when it is none.
struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
bool parseIsoStart(const std::string& iso, CivilTime& time);

}  // namespace tracemark
