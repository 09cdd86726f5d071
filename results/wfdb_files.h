#pragma once
// A WFDB record of the marks: its header, its signal file (format 16) and the
// marks as an annotation file in the MIT format, so that the marks open in the
// tools of the WFDB family beside the recording they were made on.
//
// The annotation file is a sequence of 16-bit little-endian words, each a
// 6-bit code (the high bits) and a 10-bit number: an annotation is its type
// code with the samples since the previous annotation; intervals over 1023
// go before it as SKIP (code 59) and a 32-bit count (high half first); the
// pseudo-codes after it set its channel (CHN, 62) for it and the annotations
// that follow, and give it text (AUX, 63: the byte count, the bytes, a pad
// byte when odd). A word 0 ends the file.

#include <cstdint>
#include <string>
#include <vector>

#include "recording/store.h"

namespace tracemark {

inline constexpr int kWfdbNormalBeat = 1;  // N: a lead-1 mark
inline constexpr int kWfdbNote = 22;       // ": the marks of every other lead
inline constexpr int kWfdbSkip = 59, kWfdbNum = 60, kWfdbSub = 61, kWfdbChn = 62, kWfdbAux = 63;

struct WfdbAnnotation {
    int64_t sample = 0;  // 0 or more
    int32_t chan = 0;    // 0 to 255
    int32_t type = kWfdbNormalBeat;
    std::string aux;  // at most 255 bytes; "" for none
};

/// The exact bytes of an annotation file of annotations, which must be in
/// time order (and of one time by chan). With timeResolution (samples per
/// second) above 0 the file opens with a note at sample 0 whose text
/// "## time resolution: R" tells the readers the rate of its times.
std::string formatWfdbAnnotations(const std::vector<WfdbAnnotation>& annotations, int64_t timeResolution);

/// One signal of the record: its description (the lead's name), its unit ("" for
/// the readers' default, mV) and the recording's values in that unit.
struct WfdbSignal {
    std::string description, unit;
    const float* values = nullptr;  // sampleCount of them
};

/// The gain (steps per unit) of a signal: the largest power of ten from 10^4
/// down that keeps every value within ±32767 steps.
double wfdbGainFor(const float* values, int32_t sampleCount);

/// The exact bytes of the signal file REC.dat in format 16 (the signals
/// interleaved, 2 bytes little-endian each), every value at its signal's gain.
std::string formatWfdbSignals(const std::vector<WfdbSignal>& signals, int32_t sampleCount);

/// The exact bytes of the header REC.hea: the record line (1000 samples per
/// second, sampleCount samples, the base time "hh:mm:ss dd/mm/yyyy" when
/// baseTime is not empty) and one line per signal of REC.dat (gain, unit, 16-bit
/// resolution, first value, checksum, description).
std::string formatWfdbHeader(const std::string& recordName, const std::vector<WfdbSignal>& signals,
                             int32_t sampleCount, const std::string& baseTime);

/// Whether name can be a WFDB record name: 1 to 40 letters, digits and _.
bool isWfdbRecordName(const std::string& name);

}  // namespace tracemark
