#pragma once
// WFDB signal files in the FLAC formats 508, 516 and 524: a FLAC stream whose
// channels are the file's signals, 8, 16 or 24 bits a sample. Decoded with
// Debian's libFLAC.

#include <cstdint>
#include <functional>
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

/// Decodes the FLAC file at path one FLAC frame at a time and hands its
/// samples to visit in the order decodeFlacFile gives them, from sample skip
/// on (the ones before are decoded and passed over) and stopping after count
/// (or at the stream's end): nothing is held but the frame being decoded, and
/// nothing is decoded past what is asked. The samples visited.
Outcome<int64_t> decodeFlacSamples(const std::string& path, int64_t skip, int64_t count,
                                   const std::function<void(int)>& visit);

}  // namespace tracemark
