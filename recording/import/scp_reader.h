#pragma once
// SCP-ECG files, read by the import's own reader: the pointers of section 0,
// the start of section 1, the Huffman tables of section 2 (or the default
// table), the leads of section 3, the beats of section 4, the reference beat
// of section 5 and the rhythm data of section 6, with first or second
// differences and bimodal compression undone, and the reference beat added
// back where section 4 says it was subtracted. The CRC and the bounds of
// every section are checked (sections 7, 8 and 10 too, which are not
// otherwise needed): a damaged file is refused with the section at fault.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recording/import/source_record.h"

namespace tracemark {

/// An SCP-ECG file decoded whole.
struct ScpEcg {
    struct Lead {
        std::string label;               ///< from the lead's code ("I", "V1", ...; "lead 200" when unknown)
        std::vector<double> microvolts;  ///< from sample 1 of the record on
    };
    std::vector<Lead> leads;
    int microsecondsPerSample = 0;  ///< as the file gives it
    double samplesPerSecond = 0;    ///< the nearest whole number when within 0.1 % of one
    double microvoltsPerStep = 0;   ///< of the rhythm data
    bool referenceBeatAdded = false;
    bool bimodal = false;
    std::string start;  ///< "YYYY-MM-DD hh:mm:ss" as section 1 gives it ("" when it does not)
};

/// The most an SCP-ECG file may hold, in bytes and in samples of all leads.
constexpr std::size_t kScpMaxFileBytes = std::size_t{16} << 20;
constexpr int64_t kScpMaxSamples = int64_t{4} << 20;

/// The 16-bit CRC of SCP-ECG (CCITT polynomial, starting from 0xFFFF).
uint16_t scpCrc(std::string_view bytes);

/// Whether a file of fileSize bytes that begins with head (its first 32
/// bytes) is SCP-ECG: section 0 marked "SCPECG", or (as some writers leave
/// the mark out) the file's length field and section 0's first pointer, at itself.
bool looksLikeScpFile(std::string_view head, uint64_t fileSize);

/// Decodes a whole SCP-ECG file's bytes; fails with one line that names the
/// section at fault.
Outcome<ScpEcg> decodeScpEcg(std::string_view bytes);

/// Opens the SCP-ECG file at path with the reader above.
Outcome<std::unique_ptr<SourceRecord>> openScpRecord(const std::string& path);

}  // namespace tracemark
