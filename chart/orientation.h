#pragma once
// The area under the main chart, below every pixel the chart may draw: where
// the window says which recording it shows, a time axis for the 4 seconds of
// the trace, and where the added menu line and the added commands' dialogues go.

#include <string>

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// First canvas row below the main chart: its trace is held to rows 0 to 299.
inline constexpr int kBelowChartTop = 300;
/// Text rows of the area (16 pixels each, row 19 starts at pixel row 304).
inline constexpr int kRecordingRow = 20;           // file name, leads, seconds, beats, ratio
inline constexpr int kAxisNoteRow = 21;            // what the axis and the marks right of the trace are
inline constexpr int kActivationGroupsRow = 28;    // the groups of activation sequence of the marks
inline constexpr int kAddedMenuRow = 23;           // the menu line of the added commands
inline constexpr int kBelowChartDialogueRow = 24;  // questions and answers of added commands
// The last text row stays free for a line of the run as a whole.

/// The recording's file name without its folder ("abc.txt").
std::string recordingFileName(const RecordingStore& store);

/// The window title that names the recording: "TRACEMARK — abc.txt".
std::string chartTitle(const RecordingStore& store);

/// The line that names the recording: file, leads, seconds, beats found, ratio.
std::string recordingLine(const RecordingStore& store);

/// Draws the time axis under the trace (ticks each second, labels in s) and
/// writes the recording's lines, all at rows from kBelowChartTop down. Uses
/// beatTimes as the redraw left it.
void drawOrientation(const RecordingStore& store, ChartWindow& window);

}  // namespace tracemark
