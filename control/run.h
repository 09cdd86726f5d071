#pragma once
// A whole run: start-up dialogue and reading in the console window, the
// preprocessing, the chart, and the command menu in the chart window.

#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// The command menu, until the exit command. Returns the exit status.
int runCommandLoop(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console);

/// Runs the program once; returns its exit status: 0 after the exit command,
/// the "No data!" exit or a closed chart window, 1 when the console's input
/// ended before a recording was loaded.
int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart);

}  // namespace tracemark
