// TRACEMARK: marks the activation times of a multi-lead electrogram.
// Without arguments the operator answers the start-up dialogue on the
// console; given recordings by their paths, it opens them one after another.
// Either way the operator then works in the chart window.

#include <cstdio>
#include <exception>
#include <memory>

#include "control/program_options.h"
#include "control/run.h"
#include "platform/command_line.h"
#include "platform/sdl_chart_window.h"
#include "platform/stdio_console.h"
#include "platform/stop_signals.h"
#include "platform/version.h"
#include "recording/store_reuse.h"

int main(int argc, char** argv) {
    using namespace tracemark;
    ProgramOptions options;
    try {
        options = parseProgramOptions(argc, argv);
    } catch (const CommandLineMistake& mistake) {
        std::fputs(commandLineMistakeLines("tracemark", mistake.message).c_str(), stderr);
        return kCommandLineMistakeExit;
    }
    if (options.help) {
        std::fputs(programHelp(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(versionLine("tracemark").c_str(), stdout);
        return 0;
    }
    // The store holds about 5 MB of fixed tables: static, set up once. Their memory is zero before
    // the program starts, so they are not cleared again: a recording touches only what it uses.
    static RecordingStore store(kAlreadyZero);
    storeMemoryMayHaveChanged(&store);
    StdioConsole console;
    // Ctrl+C, SIGTERM and SIGHUP end the run where it waits, with unsaved marks kept on disk.
    installStopSignals();
    try {
        std::unique_ptr<ChartWindow> chart = makeSdlChartWindow(console);
        if (options.dialogue()) return runProgram(store, console, *chart);
        return runGivenRecordings(store, console, *chart, options);
    } catch (const ChartWindowUnavailable&) {
        return 1;  // the window has said why, in one line
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tracemark: %s\n", error.what());
        return 1;
    }
}
