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
#include "control/marks_guard.h"
#include "control/peak_file_commands.h"
#include "control/pipeline.h"
#include "control/ratio_command.h"
#include "control/recovering_chart.h"
#include "control/startup.h"
#include "peaks/given_beats.h"
#include "platform/canvas.h"
#include "platform/lines.h"
#include "platform/shown_text.h"
#include "platform/stop_signals.h"
#include "recording/file_paths.h"
#include "results/calculation.h"
#include "results/marks_metadata.h"
#include "results/peak_file.h"
#include "review/correction.h"
#include "review/overview.h"
#include "review/overview_groups.h"

namespace tracemark {

namespace {

const char* const kMenu = "保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)";
const char* const kWhereToType = "これからのコマンドと答えはチャートウィンドウで入力してください。";

/// A save asked by the close button that failed: its line stays in sight until
/// the operator has read it (the window then shows what it showed before).
void showCloseSaveFailure(ChartWindow& chart) {
    say(chart, "保存できなかったため、ウィンドウは閉じません。Enterキーで戻ります。");
    static_cast<void>(chart.readLine());
}

/// The close button, while the window stays: with marks unsaved, the save
/// question of the exit command under the chart ("y" saves and ends, "n"
/// ends, anything else goes back); with none, the run ends at once. Sets
/// confirmed when the window is to close.
bool confirmCloseRequest(RecordingStore& store, MarksGuard& guard, ChartWindow& chart, bool& confirmed) {
    if (store.peakRUnsaved) {
        const LatestAnswerKept operatorsOwn;  // the operator's own answer is still to come
        chart.moveTextToRow(kBelowChartDialogueRow);
        const SaveOutcome outcome = guardedSave(store, guard, chart);
        confirmed = outcome == SaveOutcome::Saved || outcome == SaveOutcome::Declined;
        if (outcome == SaveOutcome::Declined) guard.recovery.discard();
        if (outcome == SaveOutcome::Failed) showCloseSaveFailure(chart);
    } else {
        confirmed = true;
    }
    return confirmed;
}

/// The close button's question in the chart window, for as long as a run lasts.
class CloseButtonQuestion {
public:
    CloseButtonQuestion(RecordingStore& store, MarksGuard& guard, ChartWindow& chart) : chart_(chart) {
        chart.setCloseConfirmation(
            [this, &store, &guard] { return confirmCloseRequest(store, guard, chart_, confirmed_); });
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
    InputSource inputSource() const override { return InputSource::Console; }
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

/// The save question after a correction, unless the correction changed nothing:
/// then the line says so instead.
void afterCorrection(MenuContext& c, const PeakTable& before, int32_t rowCountBefore) {
    if (c.store.peakRowCount == rowCountBefore && c.store.peakR.cells == before.cells) {
        say(c.chart, "peakRに変更はありません。保存の確認は省きました。");
        return;
    }
    c.store.peakRHandChanged = true;
    guardedSave(c.store, c.session.guard, c.chart);
}

bool correctMarks(MenuContext& c) {
    const auto before = std::make_unique<PeakTable>(c.store.peakR);
    const int32_t rowCountBefore = c.store.peakRowCount;
    correctionCommand(c.store, c.session.chartState, c.chart);
    afterCorrection(c, *before, rowCountBefore);
    return true;
}

/// Marks not yet saved are offered for saving first: "y" saves and ends, "n"
/// ends without saving (and without a recovery file). A save that fails keeps
/// the run going, so the marks are not lost with it.
bool exitProgram(MenuContext& c) {
    if (!c.store.peakRUnsaved) return true;
    const SaveOutcome outcome = guardedSave(c.store, c.session.guard, c.chart);
    if (outcome == SaveOutcome::Declined) c.session.guard.recovery.discard();
    return outcome != SaveOutcome::Failed;
}

bool calculate(MenuContext& c) {
    if (std::optional<std::string> warning = recalculationWarning(c.store)) c.chart.writeLine(*warning);
    if (calculationCommand(c.store, c.chart, c.console, c.session.chartState.pickedBeat)) {
        c.store.peakROrigin = PeakOrigin::Calculated;
        c.store.peakRHandChanged = false;
        c.session.guard.news = {calculationNews(c.store)};
    }
    return true;
}

bool save(MenuContext& c) {
    guardedSave(c.store, c.session.guard, c.chart);
    return true;
}

/// The news of a peakR file loaded: its file, its rows and whether its marks were corrected.
std::string loadNews(const RecordingStore& store, const MarksGuard& guard) {
    std::string line = " ";
    line += std::filesystem::path(peakFileOnHost(store)).filename().string();
    line += "を読込みました: 行 ";
    line += std::to_string(store.peakRowCount);
    if (guard.fileCorrected) line += "（修正済みの印）";
    return line;
}

bool load(MenuContext& c) {
    if (loadPeakFileCommand(c.store, c.chart)) {
        const std::optional<MarksMetadata> metadata =
            readMarksMetadata(metadataPathFor(peakFileOnHost(c.store)));
        c.session.guard.fileCorrected = metadata && metadata->corrected;
        c.session.guard.news = {loadNews(c.store, c.session.guard)};
    }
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
    const auto before = std::make_unique<PeakTable>(c.store.peakR);
    const int32_t rowCountBefore = c.store.peakRowCount;
    correctionCommand(c.store, c.session.chartState, c.chart, outcome.page);
    afterCorrection(c, *before, rowCountBefore);
    return false;
}

/// The console, with the lines written to it kept as the news under the chart.
class ConsoleKeepingNews final : public ConsoleWindow {
public:
    ConsoleKeepingNews(ConsoleWindow& console, std::vector<std::string>& news, bool keepEarlier = false)
        : console_(console), news_(news) {
        if (!keepEarlier) news_.clear();
    }
    InputSource inputSource() const override { return InputSource::Console; }
    std::optional<std::string> readLine() override { return console_.readLine(); }
    void writeLine(std::string_view line) override {
        console_.writeLine(line);
        news_.emplace_back(line);
        if (news_.size() > static_cast<std::size_t>(kNewsRows)) news_.erase(news_.begin());
    }

private:
    ConsoleWindow& console_;
    std::vector<std::string>& news_;
};

bool changeRatio(MenuContext& c) {
    c.chart.moveTextToRow(kBelowChartDialogueRow);  // not over the chart
    ConsoleKeepingNews console(c.console, c.session.guard.news);
    amplitudeRatioCommand(c.store, c.session.detection, c.chart, console);
    c.session.guard.ratioChosen = "window";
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

/// The counts of the marks and the news of the latest steps, in the area under the chart.
void showMarksAndNews(const RecordingStore& store, const MarksGuard& guard, ChartWindow& chart) {
    if (store.peakRowCount > 0) chart.writeLineAtRow(kCountsRow, countsLine(store));
    for (std::size_t at = 0; at < guard.news.size() && at < static_cast<std::size_t>(kNewsRows); ++at)
        chart.writeLineAtRow(kNewsRow + static_cast<int>(at), guard.news[at]);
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
    bool recoveryOffered = false;
    // The menu's answer, kept from one menu to the next: a slash leaves it as it was.
    FixedText<10> answer;
    for (;;) {
        if (redraw) {
            redrawChart(store, session.chartState, chart);
            drawOrientation(store, chart);
            writeActivationGroupsRow(store, chart);
            showMarksAndNews(store, session.guard, chart);
            if (queue) chart.writeLineAtRow(kTextRows - 1, queueLine(*queue));
        }
        // Over the chart, so that the operator sees which recording the unsaved marks belong to.
        if (!recoveryOffered) {
            recoveryOffered = true;
            if (offerRecovery(store, session.guard, chart)) {
                redraw = true;
                continue;
            }
        }
        say(chart, kMenu);
        if (!addedCommands.empty()) chart.writeLineAtRow(kAddedMenuRow, " " + addedCommands);
        answer = readAnswer(chart);
        const MenuCommand* command = commandAnswered(answer, inQueue);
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

std::string ratioText(float ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(ratio));
    return text;
}

/// The ratio a recording given by its path opens at: --ratio when given, else
/// the ratio its metadata file names (the batch's, so that the chart's beats are
/// the marks' beats), else the default. Sets how it was chosen, and the news
/// that says so.
GivenRecording givenRecordingAt(const std::string& path, const ProgramOptions& options, MarksGuard& guard) {
    GivenRecording given{path, options.leads, options.seconds, options.ratio};
    const std::optional<MarksMetadata> metadata = readMarksMetadata(metadataPathFor(peakFileFor(path, "")));
    guard.reset(options.autoRatio ? "auto" : options.ratioGiven ? "given" : "default");
    if (metadata) guard.fileCorrected = metadata->corrected;
    if (!metadata) return given;
    const std::string theirs = ratioText(metadata->ratio);
    if (!options.ratioGiven) {
        given.ratio = metadata->ratio;
        guard.ratioChosen = metadata->ratioChosen.empty() ? "default" : metadata->ratioChosen;
        guard.news.push_back(" peakRを付けた振幅比" + theirs + "で開きました（" +
                             metadataPathFor(peakFileFor(path, "")) + "）。");
    } else if (options.autoRatio || metadata->ratio != options.ratio) {
        guard.news.push_back(" コマンドラインの振幅比" +
                             (options.autoRatio ? std::string("auto") : ratioText(options.ratio)) +
                             "を使います。peakRの印は振幅比" + theirs + "で付けたものです。");
    }
    return given;
}

}  // namespace

int runGivenRecordings(RecordingStore& store, ConsoleWindow& console, ChartWindow& window,
                       const ProgramOptions& options) {
    auto session = std::make_unique<Session>();
    RecoveringChart chart(window, store, session->guard.recovery);
    const bool inQueue = options.queue || options.recordings.size() > 1;
    QueueTurn turn;
    turn.count = static_cast<int>(options.recordings.size());
    bool windowOpened = false, chartReadied = false;
    const CloseButtonQuestion closeButton(store, session->guard, chart);
    try {
        for (const std::string& path : options.recordings) {
            turn.name = shownUtf8(std::filesystem::path(path).filename().string());
            if (inQueue) console.writeLine(queueLine(turn));
            const GivenRecording given = givenRecordingAt(path, options, session->guard);
            session->chartState.pickedBeat = 0;  // each recording starts with no beat picked
            if (loadReadyingChart(store, session->detection, console, given, chart, chartReadied) &&
                takeGivenBeats(store, options.beats, console)) {
                session->guard.beatsFile = options.beats;
                if (store.peakROrigin == PeakOrigin::Loaded)
                    session->guard.news.insert(session->guard.news.begin(), loadNews(store, session->guard));
                ConsoleKeepingNews news(console, session->guard.news, /*keepEarlier=*/true);
                // The ratio auto takes is the one the hint would suggest: nothing to say after it.
                if (options.autoRatio)
                    detectAtAutoRatio(store, session->detection, news);
                else if (options.beats.empty())
                    sayDetectionHint(store, session->detection, news);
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
        if (stopRequested()) return endOnStopSignal(store, session->guard);
        if (ended.source == InputEnded::Source::ChartWindow)
            return endAfterChartClosed(store, chart, console, closeButton.confirmed());
        std::fputs("tracemark: 入力が終了したため、プログラムを終了します。\n", stderr);
        return 1;
    }
    if (inQueue && windowOpened) chart.close();
    return turn.skipped > 0 ? 1 : 0;
}

int runProgram(RecordingStore& store, ConsoleWindow& console, ChartWindow& window) {
    // Some 270 kB: on the heap, not on the stack.
    auto session = std::make_unique<Session>();
    RecoveringChart chart(window, store, session->guard.recovery);
    const CloseButtonQuestion closeButton(store, session->guard, chart);
    try {
        ConsoleReadyingChart dialogue(console, chart);
        loadAndAnalyseRecording(store, session->detection, dialogue);
        {
            ConsoleKeepingNews news(console, session->guard.news);
            sayDetectionHint(store, session->detection, news);
        }
        say(console, kWhereToType);
        chart.setTitle(chartTitle(store));
        if (!startChart(store, session->chartState, chart)) return 0;
        return runCommandLoop(store, *session, chart, console);
    } catch (const InputEnded& ended) {
        if (stopRequested()) return endOnStopSignal(store, session->guard);
        if (ended.source == InputEnded::Source::ChartWindow)
            return endAfterChartClosed(store, chart, console, closeButton.confirmed());
        std::fputs("tracemark: 入力が終了したため、プログラムを終了します。\n", stderr);
        return 1;
    }
}

}  // namespace tracemark
