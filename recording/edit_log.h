#pragma once
// The edit log: every change of the peakR table, appended to NAMEpr.log beside
// the peakR file NAMEpr.csv as one JSON object a line, so that a lab sees what
// the program set and what a person changed, and the saved table can be built
// again from the recording and the log (tracemark-export --replay).
//
// Every entry has "time" (UTC, ISO 8601 with msec), "user" (the system's name
// of the user running the program), "version" (the program's) and "action":
//   calculate  the marks calculated at beats: "ratio", "leads", "seconds",
//              "beats" (the beat times the calculation read, latest first), "rows"
//   load       the table read from the peakR file: "leads", "seconds", "rows",
//              "table" (the rows' values, lead by lead across)
//   add, remove, move, undo, redo
//              a change of one lead's marks: "lead", "beat" (the row of the
//              mark), "old" and "new" (its time before and after, null when it
//              had none), "rows" (the row count after) and "column" (the lead's
//              values of every row after the change)
//   ratio      a new detection ratio: "old", "new"
//   save       the table written to the peakR file: "rows"
// Times are msec; values are written in the fewest digits that read back as
// the same 32-bit float. A log that cannot be written costs the run nothing:
// the entry is left out.

#include <array>
#include <cstdint>
#include <string>

#include "recording/store.h"

namespace tracemark {

/// NAMEpr.log for NAMEpr.csv (any other name: the name with ".log" added).
std::string editLogPathFor(const std::string& peakFilePath);

/// Appends an entry for the calculation just made.
void logCalculation(const RecordingStore& store);
/// Appends an entry for the table just read from the peakR file.
void logLoad(const RecordingStore& store);
/// Appends an entry for the table just written to the peakR file.
void logSave(const RecordingStore& store);
/// Appends an entry for a new detection ratio.
void logRatio(const RecordingStore& store, float oldRatio);

enum class ColumnChange { Edit, Undo, Redo };

/// Appends an entry for a change of lead's column from before to the table's
/// column now: an edit is "add", "remove" or "move" by what it did.
void logColumnChange(const RecordingStore& store, ColumnChange kind, int32_t lead,
                     const std::array<float, kMaxPeakRows>& before);

/// The line of an entry (without its line end) for the fields given as JSON
/// text ("\"action\":\"save\",\"rows\":3"), with its time, user and version.
std::string editLogLine(const std::string& fields);

}  // namespace tracemark
