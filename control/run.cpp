#include "control/run.h"

#include <cstdio>
#include <memory>
#include <string>

#include "chart/trace_picking.h"
#include "chart/waveform_chart.h"
#include "control/pipeline.h"
#include "control/ratio_command.h"
#include "control/startup.h"
#include "peaks/correction.h"
#include "peaks/overview.h"
#include "platform/lines.h"
#include "recording/answers.h"
#include "results/calculation.h"
#include "results/peak_file.h"

namespace tracemark {

namespace {

const char* const kMenu = "保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)";
const char* const kWhereToType = "これからのコマンドと答えはチャートウィンドウで入力してください。";

/// The chart window was closed by the window manager: marks not yet saved are
/// offered for saving on the console before the run ends.
int endAfterChartClosed(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console) {
    chart.close();
    if (store.peakRUnsaved) {
        try {
            savePeakFileCommand(store, console);
        } catch (const InputEnded&) {
            // No answer can come any more: end as the exit command does.
        }
    }
    return 0;
}

bool pickTrace(MenuContext& c) { return pickTraceCommand(c.store, c.chartState, c.chart, c.console); }

bool correctMarks(MenuContext& c) {
    // The correction always ends in the save question.
    correctionCommand(c.store, c.chartState, c.chart);
    savePeakFileCommand(c.store, c.chart);
    return true;
}

/// Marks not yet saved are offered for saving first: "y" saves and ends, "n"
/// ends without saving. A save that fails keeps the run going, so the marks
/// are not lost with it.
bool exitProgram(MenuContext& c) {
    if (!c.store.peakRUnsaved) return true;
    return savePeakFileCommand(c.store, c.chart) || !answered(c.store.answer, 'y');
}

bool calculate(MenuContext& c) {
    calculationCommand(c.store, c.chart, c.console);
    return true;
}

bool save(MenuContext& c) {
    savePeakFileCommand(c.store, c.chart);
    return true;
}

bool load(MenuContext& c) {
    loadPeakFileCommand(c.store, c.chart);
    return true;
}

/// The overview. A click on a cell goes on into the correction from that
/// cell's page, which ends in the save question as "r" does, and the window
/// stays as that left it; so does the line that says there is nothing to show.
bool showOverview(MenuContext& c) {
    const OverviewOutcome outcome = overviewCommand(c.store, c.chart);
    switch (outcome.kind) {
        case OverviewOutcome::Kind::NothingToShow:
            return false;
        case OverviewOutcome::Kind::Back:
            return true;
        case OverviewOutcome::Kind::Correct:
            break;
    }
    correctionCommand(c.store, c.chartState, c.chart, outcome.page);
    savePeakFileCommand(c.store, c.chart);
    return false;
}

bool changeRatio(MenuContext& c) {
    amplitudeRatioCommand(c.store, c.chart, c.console);
    return true;
}

// clang-format off
const MenuCommand kCommands[] = {
    {'d', pickTrace,    AfterCommand::Redraw,    nullptr},  // not listed in the menu
    {'r', correctMarks, AfterCommand::KeepChart, nullptr},
    {'x', exitProgram,  AfterCommand::Exit,      nullptr},
    {'c', calculate,    AfterCommand::Redraw,    nullptr},
    {'s', save,         AfterCommand::KeepChart, nullptr},
    {'o', load,         AfterCommand::KeepChart, nullptr},
    {'a', changeRatio,  AfterCommand::Redraw,    "振幅比変更(a)"},
    {'m', showOverview, AfterCommand::Redraw,    "peakR一覧(m)"},
};
// clang-format on

const MenuCommand* commandAnswered(const FixedText<10>& answer) {
    for (const MenuCommand& command : kCommands)
        if (answered(answer, command.letter)) return &command;
    return nullptr;
}

/// The line under the menu that lists the commands added beside the first
/// line's, their labels joined by commas; empty while there are none.
std::string addedCommandsLine() {
    std::string line;
    for (const MenuCommand& command : kCommands) {
        if (!command.label) continue;
        if (!line.empty()) line += ",";
        line += command.label;
    }
    return line;
}

}  // namespace

std::span<const MenuCommand> menuCommands() { return kCommands; }

int runCommandLoop(RecordingStore& store, ChartState& chartState, ChartWindow& chart,
                   ConsoleWindow& console) {
    MenuContext context{store, chartState, chart, console};
    const std::string addedCommands = addedCommandsLine();
    bool redraw = true;
    for (;;) {
        if (redraw) redrawChart(store, chartState, chart);
        say(chart, kMenu);
        if (!addedCommands.empty()) say(chart, addedCommands);
        readText(chart, store.answer);
        const MenuCommand* command = commandAnswered(store.answer);
        if (!command) {
            redraw = true;
            continue;
        }
        bool completed = command->run(context);
        if (completed && command->after == AfterCommand::Exit) {
            chart.close();
            return 0;
        }
        redraw = completed && command->after == AfterCommand::Redraw;
    }
}

int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart) {
    // Some 150 kB each: on the heap, not on the stack.
    auto chartState = std::make_unique<ChartState>();
    auto detection = std::make_unique<DetectionWork>();
    try {
        loadAndAnalyseRecording(store, *detection, console);
        sayDetectionHint(store, console);
        say(console, kWhereToType);
        if (!startChart(store, *chartState, chart)) return 0;
        return runCommandLoop(store, *chartState, chart, console);
    } catch (const InputEnded& ended) {
        if (ended.source == InputEnded::Source::ChartWindow)
            return endAfterChartClosed(store, chart, console);
        std::fputs("tracemark: 入力が終了したため、プログラムを終了します。\n", stderr);
        return 1;
    }
}

}  // namespace tracemark
