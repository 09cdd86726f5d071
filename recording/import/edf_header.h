#pragma once
// The fixed header of an EDF/EDF+ or BDF/BDF+ file: what it says, and the
// check that names the field at fault. Both EDF readers (the project's own and
// the one through libbiosig) check a file with it before they read it.

#include <cstdint>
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

/// Reads a whole-number field of the header (blanks around it allowed).
bool edfWholeField(std::string_view text, int64_t& value);

}  // namespace tracemark
