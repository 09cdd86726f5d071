// TRACEMARK: marks the activation times of a multi-lead electrogram.
// Takes no arguments: the operator answers the start-up dialogue on the
// console, then works in the chart window.

#include <cstdio>
#include <exception>
#include <memory>

#include "control/run.h"
#include "platform/sdl_chart_window.h"
#include "platform/stdio_console.h"

int main() {
    using namespace tracemark;
    // The store holds about 10 MB of fixed tables: static, set up once.
    static RecordingStore store;
    StdioConsole console;
    try {
        std::unique_ptr<ChartWindow> chart = makeSdlChartWindow(console);
        return runProgram(store, console, *chart);
    } catch (const ChartWindowUnavailable&) {
        return 1;  // the window has said why, in one line
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tracemark: %s\n", error.what());
        return 1;
    }
}
