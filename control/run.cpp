#include "control/run.h"

#include <cassert>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "answers/answers.h"
#include "chart/orientation.h"
#include "chart/trace_picking.h"
#include "chart/waveform_chart.h"
#include "control/pipeline.h"
#include "control/ratio_command.h"
#include "control/startup.h"
#include "peaks/correction.h"
#include "peaks/given_beats.h"
#include "peaks/overview.h"
#include "peaks/overview_groups.h"
#include "platform/canvas.h"
#include "platform/lines.h"
#include "platform/shown_text.h"
#include "results/calculation.h"
#include "results/peak_file.h"

namespace tracemark {

namespace {

const char* const kMenu = "保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)";
const char* const kWhereToType = "これからのコマンドと答えはチャートウィンドウで入力してください。";

/// The close button, while the window stays: with marks unsaved, the save
/// question of the exit command under the chart ("y" saves and ends, "n"
/// ends, anything else goes back); with none, the run ends at once. Sets
/// confirmed when the window is to close.
bool confirmCloseRequest(RecordingStore& store, ChartWindow& chart, bool& confirmed) {
    if (store.peakRUnsaved) {
        const FixedText<10> answerBefore = store.answer;
        chart.moveTextToRow(kBelowChartDialogueRow);
        const SaveOutcome outcome = savePeakFileCommand(store, chart);
        confirmed = outcome == SaveOutcome::Saved || outcome == SaveOutcome::Declined;
        store.answer = answerBefore;  // the operator's own answer is still to come
    } else {
        confirmed = true;
    }
    return confirmed;
}

/// The close button's question in the chart window, for as long as a run lasts.
class CloseButtonQuestion {
public:
    CloseButtonQuestion(RecordingStore& store, ChartWindow& chart) : chart_(chart) {
        chart.setCloseConfirmation([this, &store] { return confirmCloseRequest(store, chart_, confirmed_); });
    }
    ~CloseButtonQuestion() { chart_.setCloseConfirmation(nullptr); }
    CloseButtonQuestion(const CloseButtonQuestion&) = delete;
    CloseButtonQuestion& operator=(const CloseButtonQuestion&) = delete;

    /// True once the operator let the window close.
    bool confirmed() const { return confirmed_; }

private:
    ChartWindow& chart_;
    bool confirmed_ = false;
};

/// The console, which has the chart window get ready to open when it first waits for an answer:
/// the display starts while the operator reads and types, not after the last answer.
class ConsoleReadyingChart final : public ConsoleWindow {
public:
    ConsoleReadyingChart(ConsoleWindow& console, ChartWindow& chart) : console_(console), chart_(chart) {}

    void writeLine(std::string_view line) override { console_.writeLine(line); }
    std::optional<std::string> readLine() override {
        if (!chartReadied_) chart_.prepareToOpen();
        chartReadied_ = true;
        return console_.readLine();
    }

private:
    ConsoleWindow& console_;
    ChartWindow& chart_;
    bool chartReadied_ = false;
};

/// The chart window has gone: closed on the operator's request (answered in
/// the window), or gone by itself, when marks not yet saved are offered for
/// saving on the console. With the console's input ended too, they cannot be.
int endAfterChartClosed(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console,
                        bool closeConfirmed) {
    chart.close();
    if (closeConfirmed || !store.peakRUnsaved) return 0;
    try {
        savePeakFileCommand(store, console);
    } catch (const InputEnded&) {
        std::fputs("tracemark: 入力が終了したため、未保存のpeakRデータは保存されませんでした。\n", stderr);
        return 1;
    }
    return 0;
}

bool pickTrace(MenuContext& c) { return pickTraceCommand(c.store, c.session.chartState, c.chart, c.console); }

bool correctMarks(MenuContext& c) {
    // The correction always ends in the save question.
    correctionCommand(c.store, c.session.chartState, c.chart);
    savePeakFileCommand(c.store, c.chart);
    return true;
}

/// Marks not yet saved are offered for saving first: "y" saves and ends, "n"
/// ends without saving. A save that fails keeps the run going, so the marks
/// are not lost with it.
bool exitProgram(MenuContext& c) {
    if (!c.store.peakRUnsaved) return true;
    return savePeakFileCommand(c.store, c.chart) != SaveOutcome::Failed;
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
    correctionCommand(c.store, c.session.chartState, c.chart, outcome.page);
    savePeakFileCommand(c.store, c.chart);
    return false;
}

bool changeRatio(MenuContext& c) {
    c.chart.moveTextToRow(kBelowChartDialogueRow);  // not over the chart
    amplitudeRatioCommand(c.store, c.session.detection, c.chart, c.console);
    return true;
}

/// Ends the whole queue, after the exit's save question.
bool endQueue(MenuContext& c) {
    if (!exitProgram(c)) return false;
    c.queue->endRequested = true;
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
    {'q', endQueue,     AfterCommand::Exit,      "全件終了(q)", true},
};
// clang-format on

/// The commands of this run: those of a queue only while one is reviewed.
bool offered(const MenuCommand& command, bool inQueue) { return inQueue || !command.queueOnly; }

const MenuCommand* commandAnswered(const FixedText<10>& answer, bool inQueue) {
    for (const MenuCommand& command : kCommands)
        if (offered(command, inQueue) && answered(answer, command.letter)) return &command;
    return nullptr;
}

/// The line under the menu that lists the commands added beside the first
/// line's, their labels joined by commas; empty while there are none.
std::string addedCommandsLine(bool inQueue) {
    std::string line;
    for (const MenuCommand& command : kCommands) {
        if (!command.label || !offered(command, inQueue)) continue;
        if (!line.empty()) line += ",";
        line += command.label;
    }
    return line;
}

}  // namespace

std::span<const MenuCommand> menuCommands() { return kCommands; }

std::string queueLine(const QueueTurn& turn) {
    // The name is cut so that the line stays on its row of the canvas.
    std::string line = " ";
    line.append(std::to_string(turn.count)).append("件中").append(std::to_string(turn.position));
    line.append("件目: ").append(prefixFittingColumns(turn.name, 40));
    line.append(turn.position < turn.count ? "（xで次の記録へ）" : "（xで終了）");
    if (turn.skipped > 0)
        line.append("  読めずに飛ばした記録: ").append(std::to_string(turn.skipped)).append("件");
    return line;
}

int runCommandLoop(RecordingStore& store, Session& session, ChartWindow& chart, ConsoleWindow& console,
                   QueueTurn* queue) {
    MenuContext context{store, session, chart, console, queue};
    const bool inQueue = queue != nullptr;
    const std::string addedCommands = addedCommandsLine(inQueue);
    bool redraw = true;
    for (;;) {
        if (redraw) {
            redrawChart(store, session.chartState, chart);
            drawOrientation(store, chart);
            writeActivationGroupsRow(store, chart);
            if (queue) chart.writeLineAtRow(kTextRows - 1, queueLine(*queue));
        }
        say(chart, kMenu);
        if (!addedCommands.empty()) chart.writeLineAtRow(kAddedMenuRow, " " + addedCommands);
        readText(chart, store.answer);
        const MenuCommand* command = commandAnswered(store.answer, inQueue);
        if (!command) {
            redraw = true;
            continue;
        }
        bool completed = command->run(context);
        if (completed && command->after == AfterCommand::Exit) {
            // The queue's next recording opens in the same window.
            if (!queue) chart.close();
            return 0;
        }
        redraw = completed && command->after == AfterCommand::Redraw;
    }
}

namespace {

/// Loads a given recording; the first time, the window gets ready meanwhile (as
/// it does while the dialogue waits), so that it opens when the recording is ready. The loading
/// runs beside it and says its lines as it would alone: getting ready says nothing.
bool loadReadyingChart(RecordingStore& store, DetectionWork& detection, ConsoleWindow& console,
                       const GivenRecording& given, ChartWindow& chart, bool& chartReadied) {
    if (chartReadied) return loadGivenRecording(store, detection, console, given);
    chartReadied = true;
    bool loaded = false;
    std::exception_ptr failure;
    std::thread loader([&] {
        try {
            loaded = loadGivenRecording(store, detection, console, given);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    chart.prepareToOpen();
    loader.join();
    if (failure) std::rethrow_exception(failure);
    return loaded;
}

/// Puts the beats of the file --beats names (if any) in place of the detected
/// ones and says so on the console; false, with the console line that says
/// why, when the file is refused.
bool takeGivenBeats(RecordingStore& store, const std::string& beatsFile, ConsoleWindow& console) {
    if (beatsFile.empty()) return true;
    const GivenBeats given = readGivenBeats(beatsFile, store.sampleCount);
    if (given.refusal) {
        console.writeLine(" 拍の時刻のファイル" + beatsFile + "を読めません（" + *given.refusal + "）。");
        return false;
    }
    useGivenBeats(store, given.timesMs);
    console.writeLine(" 拍の時刻を" + beatsFile + "から読込みました（" +
                      std::to_string(given.timesMs.size()) + "拍）。計算(c)でこの拍に印を付けます。");
    return true;
}

}  // namespace

int runGivenRecordings(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart,
                       const ProgramOptions& options) {
    auto session = std::make_unique<Session>();
    const bool inQueue = options.queue || options.recordings.size() > 1;
    QueueTurn turn;
    turn.count = static_cast<int>(options.recordings.size());
    bool windowOpened = false, chartReadied = false;
    const CloseButtonQuestion closeButton(store, chart);
    try {
        for (const std::string& path : options.recordings) {
            turn.name = shownUtf8(std::filesystem::path(path).filename().string());
            if (inQueue) console.writeLine(queueLine(turn));
            const GivenRecording given{path, options.leads, options.seconds, options.ratio};
            if (loadReadyingChart(store, session->detection, console, given, chart, chartReadied) &&
                takeGivenBeats(store, options.beats, console)) {
                // The ratio auto takes is the one the hint would suggest: nothing to say after it.
                if (options.autoRatio)
                    detectAtAutoRatio(store, session->detection, console);
                else if (options.beats.empty())
                    sayDetectionHint(store, session->detection, console);
                if (!windowOpened) say(console, kWhereToType);
                windowOpened = true;
                chart.setTitle(chartTitle(store));
                [[maybe_unused]] const bool shown = startChart(store, session->chartState, chart);
                assert(shown && "a recording without chart data is refused as it is loaded");
                runCommandLoop(store, *session, chart, console, inQueue ? &turn : nullptr);
                if (turn.endRequested) break;
            } else {
                ++turn.skipped;
            }
            ++turn.position;
        }
    } catch (const InputEnded& ended) {
        if (ended.source == InputEnded::Source::ChartWindow)
            return endAfterChartClosed(store, chart, console, closeButton.confirmed());
        std::fputs("tracemark: 入力が終了したため、プログラムを終了します。\n", stderr);
        return 1;
    }
    if (inQueue && windowOpened) chart.close();
    return turn.skipped > 0 ? 1 : 0;
}

int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& chart) {
    // Some 270 kB: on the heap, not on the stack.
    auto session = std::make_unique<Session>();
    const CloseButtonQuestion closeButton(store, chart);
    try {
        ConsoleReadyingChart dialogue(console, chart);
        loadAndAnalyseRecording(store, session->detection, dialogue);
        sayDetectionHint(store, session->detection, console);
        say(console, kWhereToType);
        chart.setTitle(chartTitle(store));
        if (!startChart(store, session->chartState, chart)) return 0;
        return runCommandLoop(store, *session, chart, console);
    } catch (const InputEnded& ended) {
        if (ended.source == InputEnded::Source::ChartWindow)
            return endAfterChartClosed(store, chart, console, closeButton.confirmed());
        std::fputs("tracemark: 入力が終了したため、プログラムを終了します。\n", stderr);
        return 1;
    }
}

}  // namespace tracemark
