#pragma once
// A whole run: start-up dialogue and reading in the console window, the
// preprocessing and beat detection, the chart, and the command menu in the
// chart window.

#include <span>
#include <string>

#include "control/program_options.h"
#include "control/session.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

/// Where a queue of recordings stands while one of them is reviewed.
struct QueueTurn {
    int position = 1;           // this recording's place among all given, from 1
    int count = 1;              // all recordings given
    int skipped = 0;            // recordings so far that could not be read
    std::string name;           // this recording's file name
    bool endRequested = false;  // set by "q": no further recording opens
};

/// What a command of the menu works on.
struct MenuContext {
    RecordingStore& store;
    Session& session;  // the chart's and the detection's working state
    ChartWindow& chart;
    ConsoleWindow& console;
    QueueTurn* queue = nullptr;  // nullptr outside a queue of recordings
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
    bool queueOnly = false;  // listed and answered only while a queue of recordings is reviewed
};

/// Every command of the menu, in the order they are looked up. An answer that
/// is none of them redraws the chart and shows the menu again.
std::span<const MenuCommand> menuCommands();

/// The command menu, until the exit command. Returns the exit status. In a
/// queue (queue not nullptr) the last text row of the main chart says which
/// recording of how many this is, "q" ends the whole queue, and the exit
/// leaves the chart window open for the next recording.
int runCommandLoop(RecordingStore& store, Session& session, ChartWindow& chart, ConsoleWindow& console,
                   QueueTurn* queue = nullptr);

/// The line of the queue on the main chart: which recording of how many, and
/// how many were skipped.
std::string queueLine(const QueueTurn& turn);

/// Runs the program once; returns its exit status: 0 after the exit command,
/// the "No data!" exit or a closed chart window, 1 when the console's input
/// ended before a recording was loaded, or when the chart window went away by
/// itself with marks unsaved and the console's input had ended too.
int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart);

/// Runs the program on the recordings of options, without the dialogue: each
/// is loaded (loadGivenRecording) and reviewed in the command menu; the exit
/// goes on to the next, "q" ends them all. A queue (options.queue, or more
/// than one recording) keeps one chart window open for all of them. store must
/// be a whole object (it is made fresh for every recording). Returns 0 after
/// the last recording, "q" or a closed chart window; 1 when a recording could
/// not be read.
int runGivenRecordings(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart,
                       const ProgramOptions& options);

}  // namespace tracemark
