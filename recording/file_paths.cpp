#include "recording/file_paths.h"

#include "platform/host_path.h"

namespace tracemark {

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
