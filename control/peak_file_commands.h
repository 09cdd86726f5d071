#pragma once
// The save command "s" and the load command "o": the dialogue around the
// peakR file (results/peak_file.h), asked in the window and answered there.

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// What the save command did, so that its callers need not read the answer.
enum class SaveOutcome {
    Saved,      // answered "y" and the file was written
    Declined,   // answered "n": nothing written
    Undecided,  // answered neither "y" nor "n": nothing written
    Failed,     // answered "y" and the file could not be written
};

/// The save command: asks in window whether to save to peakFilePath, and on
/// exactly "y" or "Y" writes the file and says so. A failed save says why in
/// one line; the table and any older file stay as they were. A save clears
/// peakRUnsaved. Throws InputEnded when window's input has ended.
SaveOutcome savePeakFileCommand(RecordingStore& store, TextWindow& window);

/// The load command: asks in window whether the marks may be replaced, and on
/// exactly "y" or "Y" reads peakFilePath. A file that cannot be opened or does
/// not hold a good table is reported in one line (with the line at fault) and
/// changes nothing; no file is ever created. A load clears peakRUnsaved. Throws InputEnded when window's
/// input has ended.
/// Returns true when the table was replaced.
bool loadPeakFileCommand(RecordingStore& store, TextWindow& window);

}  // namespace tracemark
