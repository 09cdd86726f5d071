// TRACEMARK: marks the activation times of a multi-lead electrogram.
// Without arguments the operator answers the start-up dialogue on the
// console, then works in the chart window; --help and --version answer and end.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "control/run.h"
#include "platform/sdl_chart_window.h"
#include "platform/stdio_console.h"
#include "platform/version.h"

namespace {

const char* const kHelp = R"(Usage: tracemark [--help | --version]

Marks the activation times of a multi-lead electrogram recording (up to 20
leads and 30 seconds, one text line per msec, the leads across). Started
without arguments, it asks in the terminal for the drive, the detection ratio,
the file name, the number of leads and the seconds, reads
<drive root>/<drive>/data/map/NAME.txt and opens the chart window, where every
later command and answer is typed: s save, o load, c calculate, r correct,
x end, a detection ratio, m overview of the marks.

The drive root is the current folder, or the folder TRACEMARK_DRIVES names.
The marks are saved beside the recording as NAMEpr.csv.

Options:
  --help     show this help and exit
  --version  show the version and exit

Exit status: 0 after the exit command (or the chart window's close button),
1 when the input ended or the chart window cannot open.
)";

/// The answer to --help or --version; nullopt for any other argument.
std::optional<int> answerInformationOption(const std::string& argument) {
    if (argument == "--help" || argument == "-h") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argument == "--version") {
        std::fputs(tracemark::versionLine("tracemark").c_str(), stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        if (std::optional<int> status = answerInformationOption(argv[1])) return *status;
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
