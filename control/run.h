#pragma once
// A whole run: start-up dialogue and reading in the console window, the
// preprocessing and beat detection, the chart, and the command menu in the
// chart window.

#include <span>

#include "chart/chart_state.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// What a command of the menu works on.
struct MenuContext {
    RecordingStore& store;
    ChartState& chartState;
    ChartWindow& chart;
    ConsoleWindow& console;
};

/// What the menu does once a command is done.
enum class AfterCommand {
    Redraw,     // clear the chart window and draw the main chart again
    KeepChart,  // leave the window as the command left it
    Exit,       // close the chart window and end the run
};

/// One command of the menu. run returns false when the command ends early
/// (the operator declined, or an error is shown on the chart): the window is
/// then kept as it is, whatever after says.
struct MenuCommand {
    char letter;  // answered in either case
    bool (*run)(MenuContext& context);
    AfterCommand after;
    const char* label;  // "名前(l)" on the second menu line; nullptr for the commands of the first line
};

/// Every command of the menu, in the order they are looked up. An answer that
/// is none of them redraws the chart and shows the menu again.
std::span<const MenuCommand> menuCommands();

/// The command menu, until the exit command. Returns the exit status.
int runCommandLoop(RecordingStore& store, ChartState& chartState, ChartWindow& chart, ConsoleWindow& console);

/// Runs the program once; returns its exit status: 0 after the exit command,
/// the "No data!" exit or a closed chart window, 1 when the console's input
/// ended before a recording was loaded, or when the chart window went away by
/// itself with marks unsaved and the console's input had ended too.
int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart);

}  // namespace tracemark
