#pragma once
// Loading a recording file whose shape is not known beforehand, for tests and benchmarks that
// need a realistic recording.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "recording/store.h"
#include "recording/wave_reader.h"

namespace tracemark {

/// Sets leadCount from the values of the first line and recordSeconds from the number of lines
/// (whole seconds, within the store's limits), then reads the samples with readWaveFile.
/// False when the file cannot be read or holds less than one lead of one second.
inline bool loadRecordingFile(const std::string& path, RecordingStore& store) {
    std::ifstream in(path);
    std::string line, firstLine;
    int lines = 0;
    while (std::getline(in, line))
        if (!line.empty() && lines++ == 0) firstLine = line;
    std::istringstream firstValues(firstLine);
    int leads = 0;
    for (float value; firstValues >> value;) ++leads;
    store.leadCount = std::min(leads, kMaxLeads);
    store.recordSeconds = std::min(lines, kMaxSamples) / kSamplesPerSecond;
    store.sampleCount = store.recordSeconds * kSamplesPerSecond;
    if (store.leadCount == 0 || store.recordSeconds == 0) return false;
    return readWaveFile(path, store.leadCount, store.sampleCount, store.wave).status ==
           WaveReadResult::Status::Ok;
}

}  // namespace tracemark
