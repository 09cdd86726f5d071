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

#include "recording/import/edf_header.h"
#include "recording/import/source_record.h"

namespace tracemark {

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
