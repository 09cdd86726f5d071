#pragma once
// The header of a WFDB record (NAME.hea): the record line, then a signal line
// for each signal, or a segment line for each segment of a record of several.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/import/source_record.h"

namespace tracemark {

// Ranges that keep the arithmetic on counts, rates and sizes inside int64
// (a header is text anyone can write): far beyond any real record.
constexpr int kMaxWfdbSamplesPerFrame = 1'000'000;
constexpr std::size_t kMaxWfdbHeaderBytes = 16u << 20;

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

/// The folder of a header's path, with its final slash ("" for a bare name):
/// where the files the header names lie.
std::string folderOfHeader(const std::string& path);

}  // namespace tracemark
