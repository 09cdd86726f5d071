#pragma once
// A plain loader for recordings written as blank-separated values, one line per msec and one
// column per lead, for tests and benchmarks that need a realistic recording.

#include <cstdlib>
#include <fstream>
#include <string>

#include "recording/store.h"

namespace tracemark {

/// Reads path into store.wave and sets leadCount, recordSeconds and sampleCount from its shape
/// (whole seconds only). False when the file cannot be opened or does not fit the store.
inline bool loadTextTable(const std::string& path, RecordingStore& store) {
    std::ifstream in(path);
    if (!in) return false;
    int leads = 0, lines = 0;
    std::string line;
    while (lines < kMaxSamples && std::getline(in, line)) {
        const char* p = line.c_str();
        int j = 0;
        for (char* end;; p = end) {
            float value = std::strtof(p, &end);
            if (end == p || j == kMaxLeads) break;
            store.wave(lines + 1, ++j) = value;
        }
        if (j == 0) continue;
        if (leads == 0) leads = j;
        ++lines;
    }
    store.leadCount = leads;
    store.recordSeconds = lines / kSamplesPerSecond;
    store.sampleCount = store.recordSeconds * kSamplesPerSecond;
    return leads > 0 && store.recordSeconds > 0;
}

}  // namespace tracemark
