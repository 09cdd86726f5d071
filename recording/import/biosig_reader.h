#pragma once
// Records in EDF/EDF+, BDF, GDF, SCP-ECG and HL7 aECG, read with libbiosig.
//
// libbiosig 2.5 prints on standard error, crashes on some malformed headers and
// can loop for ever, so it only ever runs in a child process whose output is
// thrown away: a crash or a hang becomes one line for the operator. The fixed
// EDF/BDF header is checked here first, so the common faults (a damaged header,
// a truncated file, which libbiosig would read short without a word) get a
// message that says what is wrong.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recording/import/source_record.h"

namespace tracemark {

/// What the fixed header of an EDF or BDF file says.
struct EdfLayout {
    bool bdf = false;            ///< 24-bit samples
    bool plus = false;           ///< EDF+ or BDF+
    bool discontinuous = false;  ///< EDF+D: the data records carry their own start times
    int64_t headerBytes = 0;
    int64_t recordCount = 0;
    double recordSeconds = 0;
    std::string startDate, startTime;  ///< dd.mm.yy and hh.mm.ss as the header gives them
    std::string readAsPlain;  ///< why a file marked EDF+/BDF+ is read as plain EDF/BDF ("" when it is not)
    struct Signal {
        std::string label, unit;  // raw bytes, trailing blanks removed
        double physicalMin = 0, physicalMax = 0;
        int64_t digitalMin = 0, digitalMax = 0;
        int64_t samplesPerRecord = 0;
    };
    std::vector<Signal> signals;
};

/// True when head (the first bytes of a file) begins like EDF or BDF.
bool looksLikeEdf(std::string_view head);

/// Checks the fixed header of an EDF/BDF file: head holds at least its first
/// 256 × (signals + 1) bytes when the file has them; fileSize is the file's
/// size. Fails with one line that names the field at fault, or says how many
/// of the promised data records the file holds.
Outcome<EdfLayout> checkEdfHeader(std::string_view head, int64_t fileSize);

/// What the child process may take: wall-clock time, and address space
/// beyond what it holds when it starts (libbiosig asks for its whole result at
/// once: every channel at the fastest rate over every data record read).
struct ReaderLimits {
    int seconds = 120;
    int64_t memoryBytes = int64_t{2} << 30;
};

/// Opens a record through libbiosig (in a child process; see above). Without
/// checkHeader the EDF/BDF header goes to libbiosig unchecked (for tests).
/// Passing either limit ends the child and gives one line that names the
/// limit and what may help.
Outcome<std::unique_ptr<SourceRecord>> openBiosigRecord(const std::string& path, bool checkHeader = true,
                                                        ReaderLimits limits = {});

}  // namespace tracemark
