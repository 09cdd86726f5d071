/*
 * Produces two plain-text dumps from a RecordingStore: the detected beat times and the slope table
 * deriv. Each function reads the store only and returns the text.
 */
#include "results/batch_files.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tracemark {

std::string formatBeatTimes(const RecordingStore& store) {
    std::vector<int32_t> beats;
    // The loop reads beatTimes from index 1 and stops at the first 0 or after kMaxBeats. Sorting
    // makes the output ascending whatever order the entries are stored in.
    for (int k = 1; k <= kMaxBeats && store.beatTimes(k) != 0; ++k) beats.push_back(store.beatTimes(k));
    std::sort(beats.begin(), beats.end());
    std::string text;
    for (int32_t beat : beats) text += std::to_string(beat) + "\n";
    return text;
}

std::string formatSlopes(const RecordingStore& store) {
    std::string text;
    char buffer[32];
    for (int i = 1; i <= store.sampleCount; ++i) {
        for (int lead = 1; lead <= store.leadCount; ++lead) {
            // The first lead has no leading blank and each later lead is preceded by one, so no
            // line ends in a blank.
            std::snprintf(buffer, sizeof buffer, lead == 1 ? "%.9g" : " %.9g",
                          static_cast<double>(store.deriv(i, lead)));
            text += buffer;
        }
        text.push_back('\n');
    }
    return text;
}

}  // namespace tracemark
