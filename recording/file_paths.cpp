/*
 * Maps a recording to its peakR file and picks, for the recording and the peakR file, between a
 * path given on this machine and the dialogue's fixed-width drive-path field. A given path always
 * wins when it is not empty. The shown forms keep the field as typed, blanks included; the host
 * forms pass the field to hostPath.
 */
#include "recording/file_paths.h"

#include "platform/host_path.h"

namespace tracemark {

// Only '/' ends a folder here. "data/abc.txt" gives "data/abcpr.csv", or "out/abcpr.csv" with
// outDir "out"; the outDir check comes before back() runs on path.
std::string peakFileFor(std::string_view recordingPath, std::string_view outDir) {
    std::string_view stem = recordingPath;
    if (stem.ends_with(".txt")) stem.remove_suffix(4);
    std::string path;
    if (!outDir.empty()) {
        std::size_t slash = stem.rfind('/');
        if (slash != std::string_view::npos) stem.remove_prefix(slash + 1);
        path = outDir;
        if (path.back() != '/') path.push_back('/');
    }
    path.append(stem);
    path.append("pr.csv");
    return path;
}

std::string_view shownWavePath(const RecordingStore& store) {
    return store.givenWavePath.empty() ? store.wavePath.view() : std::string_view(store.givenWavePath);
}

std::string_view shownPeakFilePath(const RecordingStore& store) {
    return store.givenPeakFilePath.empty() ? store.peakFilePath.view()
                                           : std::string_view(store.givenPeakFilePath);
}

std::string waveFileOnHost(const RecordingStore& store) {
    return store.givenWavePath.empty() ? hostPath(store.wavePath.view()) : store.givenWavePath;
}

std::string peakFileOnHost(const RecordingStore& store) {
    return store.givenPeakFilePath.empty() ? hostPath(store.peakFilePath.view()) : store.givenPeakFilePath;
}

}  // namespace tracemark
