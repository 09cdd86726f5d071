#pragma once
// The start of a run in the console window: the banner, the parameter
// dialogue, and reading the recording, with a fresh dialogue after every
// failed read until a recording has been read; or, without the dialogue,
// reading a recording given by its path.

#include <string>

#include "peaks/detection.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// The drive and name typed in the dialogue.
struct TypedNames {
    FixedText<1> driveLetter;
    FixedText<12> dataName;
};

/// Derives wavePath (drive, ":\data\map\", the name, ".txt" at the first
/// blank) and peakFilePath from it (peakFileFor: up to that blank, then "pr.csv").
void composePaths(RecordingStore& store, const TypedNames& names);

void writeBanner(LineSink& console);

/// The dialogue from its restart point: drive, amplitude ratio, file name,
/// lead count and duration, starting from the defaults each time.
void askParameters(RecordingStore& store, TextWindow& console);

/// Reads store.wavePath into wave; on failure writes the framed report and
/// waits for the operator's acknowledgement. True when the recording was read.
bool readRecording(RecordingStore& store, TextWindow& console);

/// Banner, then dialogue, reading, preprocessing and detection
/// (prepareRecording) until a recording has been read whose leads are finite:
/// a lead that is not finite gets a framed report naming it, acknowledged by
/// the operator, and sends the operator back to the dialogue as a failed read
/// does. A recording without signal is kept (its chart says so).
void loadAndAnalyseRecording(RecordingStore& store, DetectionWork& detection, TextWindow& console);

/// A recording given by its path, and how to read it.
struct GivenRecording {
    std::string path;     // a path of this machine, any length
    int32_t leads = 0;    // 0: read off the file
    int32_t seconds = 0;  // 0: read off the file
    float ratio = 0.1f;   // the detection ratio
};

/// Reads, preprocesses and detects a recording given by its path (prepareRecording), into a store
/// and detection work made fresh first (nothing of an earlier recording shows
/// through), with the leads and seconds given or read off the file
/// (fitRecording). The peakR file is the path without a final ".txt", then
/// "pr.csv"; when it exists it is loaded at once and the console says so.
/// Every failure (the file, its shape, its values, leads with no chart to
/// show) is one line on console and returns false.
bool loadGivenRecording(RecordingStore& store, DetectionWork& detection, LineSink& console,
                        const GivenRecording& given);

}  // namespace tracemark
