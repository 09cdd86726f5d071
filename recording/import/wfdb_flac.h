#pragma once
// WFDB signal files in the FLAC formats 508, 516 and 524: a FLAC stream whose
// channels are the file's signals, 8, 16 or 24 bits a sample. Decoded with
// Debian's libFLAC.

#include <cstdint>
#include <string>
#include <vector>

#include "recording/import/source_record.h"

namespace tracemark {

/// What a FLAC stream's header says.
struct FlacStream {
    int channels = 0;
    int bitsPerSample = 0;
    int64_t frames = 0;  ///< samples of each channel (0 when the stream does not say)
};

/// Reads the stream information of the FLAC file at path.
Outcome<FlacStream> flacStreamInfo(const std::string& path);

/// Every sample of the FLAC file at path, frame after frame, channel after channel.
Outcome<std::vector<int>> decodeFlacFile(const std::string& path);

}  // namespace tracemark
