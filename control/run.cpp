#include "control/run.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "chart/trace_picking.h"
#include "chart/waveform_chart.h"
#include "control/answers.h"
#include "control/ratio_command.h"
#include "control/startup.h"
#include "peaks/correction.h"
#include "peaks/overview.h"
#include "platform/lines.h"
#include "recording/preprocess.h"
#include "results/calculation.h"
#include "results/peak_file.h"

namespace tracemark {

namespace {

const char* const kMenu = "保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)";
const char* const kWhereToType = "これからのコマンドと答えはチャートウィンドウで入力してください。";

/// The overview; a click on a cell goes on into the correction from that
/// cell's page, which ends in the save question as the correction always does.
bool runOverview(RecordingStore& store, ChartWindow& chart) {
    const OverviewOutcome outcome = overviewCommand(store, chart);
    // The line that says why there is nothing to show stays readable above the menu.
    if (outcome.kind == OverviewOutcome::Kind::NothingToShow) return false;
    if (outcome.kind == OverviewOutcome::Kind::Back) return true;
    correctionCommand(store, chart, outcome.page);
    savePeakFileCommand(store, chart);
    return false;
}

/// A command added beside those of the menu line: its letter, its name on the
/// second menu line, and what it does. Returns true when the chart is to be
/// redrawn before the menu is shown again.
struct AddedCommand {
    char letter;
    const char* name;
    bool (*run)(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console);
};

const AddedCommand kAddedCommands[] = {
    {'a', "振幅比変更",
     [](RecordingStore& store, ChartWindow& chart, ConsoleWindow& console) {
         amplitudeRatioCommand(store, chart, console);
         return true;
     }},
    {'m', "peakR一覧", [](RecordingStore& store, ChartWindow& chart, ConsoleWindow&) { return runOverview(store, chart); }},
};

/// The second menu line: "追加：", then every added command as the menu line
/// names its commands, "name(letter)", joined by ",".
std::string addedMenuLine() {
    std::string line = "追加：";
    for (std::size_t i = 0; i < std::size(kAddedCommands); ++i) {
        if (i > 0) line += ",";
        line += std::string(kAddedCommands[i].name) + "(" + kAddedCommands[i].letter + ")";
    }
    return line;
}

/// The chart window was closed by the window manager: marks in the table are
/// offered for saving on the console before the run ends.
int endAfterChartClosed(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console) {
    chart.close();
    if (store.peakRowCount > 0) {
        try {
            savePeakFileCommand(store, console);
        } catch (const InputEnded&) {
            // No answer can come any more: end as the exit command does.
        }
    }
    return 0;
}

}  // namespace

int runCommandLoop(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console) {
    bool redraw = true;
    for (;;) {
        if (redraw) redrawChart(store, chart);
        say(chart, kMenu);
        say(chart, addedMenuLine());
        readText(chart, store.answer);
        redraw = true;
        const AddedCommand* added = nullptr;
        for (const AddedCommand& command : kAddedCommands)
            if (answered(store.answer, command.letter)) added = &command;
        if (added) {
            redraw = added->run(store, chart, console);
        } else if (answered(store.answer, 'd')) {
            redraw = pickTraceCommand(store, chart, console);
        } else if (answered(store.answer, 'r')) {
            // The correction always ends in the save question.
            correctionCommand(store, chart);
            savePeakFileCommand(store, chart);
            redraw = false;
        } else if (answered(store.answer, 'x')) {
            chart.close();
            return 0;
        } else if (answered(store.answer, 'c')) {
            calculationCommand(store, chart, console);
        } else if (answered(store.answer, 's')) {
            savePeakFileCommand(store, chart);
            redraw = false;
        } else if (answered(store.answer, 'o')) {
            loadPeakFileCommand(store, chart);
            redraw = false;
        }
    }
}

int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart) {
    try {
        loadRecording(store, console);
        preprocessLeads(store, console);
        say(console, kWhereToType);
        if (!startChart(store, chart)) return 0;
        return runCommandLoop(store, chart, console);
    } catch (const InputEnded& ended) {
        if (ended.source == InputEnded::Source::ChartWindow) return endAfterChartClosed(store, chart, console);
        std::fputs("tracemark: 入力が終了したため、プログラムを終了します。\n", stderr);
        return 1;
    }
}

}  // namespace tracemark
