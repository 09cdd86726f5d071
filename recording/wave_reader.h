#pragma once
// Reading the waveform text file: one line per msec, leads across.
//
// Reading time i starts on a new line and takes leadCount values; a line with
// fewer values continues on the next line, and the rest of the last line used
// is skipped. Empty lines are skipped. A null value (two commas in a row) or a
// slash leaves the affected samples as they were. Values after the
// leadCount-th are ignored, and lines after the sampleCount-th are never read.

#include <cstddef>
#include <string>
#include <string_view>

#include "recording/store.h"

namespace tracemark {

/// The largest recording file read: 30000 lines of 20 values leave more than
/// 100 bytes per value for blanks, signs and digits. Anything larger is no
/// recording and is refused before it is read.
inline constexpr std::size_t kMaxRecordingFileBytes = std::size_t{64} << 20;

struct WaveReadResult {
    enum class Status { Ok, OpenFailed, FormatError, EndOfFile } status = Status::Ok;
    int line = 0;        // FormatError: the line holding the bad value; EndOfFile: the last line of the file
    std::string detail;  // OpenFailed: the system's reason
};

/// Reads rows 1..sampleCount, columns 1..leadCount of wave from content.
/// On failure the rows read so far keep their new values.
WaveReadResult parseWave(std::string_view content, int leadCount, int sampleCount, WaveTable& wave);

/// Opens hostPath and reads it as parseWave does; a file that is not a
/// regular file or is larger than kMaxRecordingFileBytes fails to open.
WaveReadResult readWaveFile(const std::string& hostPath, int leadCount, int sampleCount, WaveTable& wave);

/// readWaveFile that reads the file a piece at a time as the lines are parsed, and no further
/// than a piece past the last line it needs, so that the text never takes fresh memory of its size. Reads the
/// same values and gives the same result, except that a read error in the middle of the file
/// (OpenFailed) comes after the rows before it have their new values.
WaveReadResult readWaveFileInPieces(const std::string& hostPath, int leadCount, int sampleCount,
                                    WaveTable& wave);

}  // namespace tracemark
