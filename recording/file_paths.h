#pragma once
// Where a run's recording and peakR file are, whether the dialogue named them
// by drive path (d:\data\map\abc.txt) or the run was given the recording by a
// path of this machine.

#include <string>
#include <string_view>

#include "recording/store.h"

namespace tracemark {

/// The peakR file of a recording, the one rule for the dialogue's drive paths
/// and for paths of this machine: the recording's path without a final ".txt",
/// then "pr.csv" (abc.txt gives abcpr.csv). With an outDir the file goes there
/// under the same name.
std::string peakFileFor(std::string_view recordingPath, std::string_view outDir);

/// The recording's path as messages show it: the given path, or wavePath
/// (30 columns, trailing blanks included).
std::string_view shownWavePath(const RecordingStore& store);

/// The peakR file's path as messages show it: the given path, or peakFilePath
/// (33 columns, trailing blanks included).
std::string_view shownPeakFilePath(const RecordingStore& store);

/// The recording on this machine: the given path, or wavePath under the drive root.
std::string waveFileOnHost(const RecordingStore& store);

/// The peakR file on this machine: the given path, or peakFilePath under the drive root.
std::string peakFileOnHost(const RecordingStore& store);

}  // namespace tracemark
