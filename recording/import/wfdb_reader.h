#pragma once
// The WFDB record format (PhysioNet): a text header NAME.hea and one or more
// signal files beside it (or in its subfolders). Signal formats 8, 16, 24, 32,
// 61, 80, 160, 212, 310, 311 and (FLAC) 508, 516 and 524; skewed signals; records of several segments
// (fixed layout, or variable layout with a layout header).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/import/source_record.h"

namespace tracemark {

/// One signal line of a header.
struct WfdbSignal {
    std::string fileName;
    int format = 0;
    int samplesPerFrame = 1;
    int skew = 0;
    int64_t byteOffset = 0;
    double gain = 200;  ///< digital steps per unit; 0 in the header means 200
    int baseline = 0;   ///< the digital value of physical zero
    std::string units = "mV";
    int adcResolution = 0;
    int adcZero = 0;
    std::optional<int> initialValue;
    std::optional<int> checksum;  ///< 16-bit sum of all the signal's samples
    std::string description;      ///< the lead's label ("" when none)
};

/// One segment of a record of several: the name of its header ("~": no
/// samples, a gap) and its frames (0 for the layout header of a variable layout).
struct WfdbSegment {
    std::string name;
    int64_t frames = 0;
};

struct WfdbHeader {
    std::string recordName;
    int signalCount = 0;
    double frameRate = 250;             ///< frames per second
    std::optional<int64_t> frameCount;  ///< absent or 0 in the header: taken from the signal files
    std::string startTime, startDate;   ///< as the record line gives them ("" when absent)
    std::vector<WfdbSignal> signals;
    int segmentCount = 0;  ///< 0 for a record of one segment
    std::vector<WfdbSegment> segments;
};

/// Parses a header's text: comment lines (#) anywhere, also before the record
/// line, CR-LF line ends, every optional field of the record and signal lines.
/// Fails with "line N: why" (N counted from 1).
Outcome<WfdbHeader> parseWfdbHeader(std::string_view text);

/// The formats the reader decodes.
bool wfdbFormatKnown(int format);

/// The FLAC formats 508, 516 and 524: a FLAC stream of 8, 16 or 24 bits.
bool wfdbFlacFormat(int format);

/// The value a format stores for a missing sample ("invalid"); none for the
/// difference format 8.
std::optional<int> wfdbInvalidValue(int format);

/// How many whole samples `bytes` bytes of a signal file in `format` hold.
int64_t wfdbSamplesIn(int format, int64_t bytes);

/// Decodes the first `count` samples of `bytes` (which must hold them) in
/// file order (frame after frame, each frame signal after signal). Format 8
/// gives its differences as they are stored.
std::vector<int> decodeWfdbSamples(int format, std::string_view bytes, int64_t count);

/// Opens the record whose header is at headerPath; the signal files are read
/// from the header's folder. Checks that every signal file holds the samples
/// the header promises; the checksums are checked when the samples are read
/// (a checksum of 0 in a header without a sample count holds a place only).
/// The initial value of a signal matters only in the difference format 8,
/// where it starts the sum. A sample holding the format's invalid marker is
/// read as NaN. Every file the header names (signal files, segments, the
/// layout header) follows fileNamedInFolder's rule; followLinks lets
/// symbolic links lead out of the header's folder.
Outcome<std::unique_ptr<SourceRecord>> openWfdbRecord(const std::string& headerPath,
                                                      bool followLinks = false);

}  // namespace tracemark
