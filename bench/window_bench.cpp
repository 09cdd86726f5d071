// Where the operator waits: on the chart window, from opening it to its first frame (cold, and
// after it got ready during the dialogue), a page flip of the correction and a drawing of the
// activation overview, each through the real SDL2 window up to the picture on screen (on the X
// display that DISPLAY names, else SDL's offscreen driver), with the renderer the program chooses
// (Arg 0) and with the one SDL prefers (Arg 1, TRACEMARK_RENDERER=accelerated). The window opens
// at the size the program gives it on this screen; the sample recording, with its marks
// calculated, is shown. And tracemark-export (built beside this program) writing the CSV and the
// PNG of the sample's marks, as whole processes, and a process that does nothing, the floor of
// the CSV.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_state.h"
#include "control/pipeline.h"
#include "platform/file_io.h"
#include "platform/sdl_chart_window.h"
#include "platform/sdl_test_hooks.h"
#include "recording/wave_reader.h"
#include "results/calculation.h"
#include "results/peak_file.h"
#include "review/correction.h"
#include "review/overview.h"

namespace tracemark {
namespace {

void chooseRenderer(const benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (state.range(0) == 1)
        setenv("TRACEMARK_RENDERER", "accelerated", 1);
    else
        unsetenv("TRACEMARK_RENDERER");
}

/// The window opened, or null (the benchmark skipped) when there is no display for it. A readied
/// window got ready (prepareToOpen) first, as during the dialogue, outside the time.
std::unique_ptr<ChartWindow> openedWindow(benchmark::State& state, LineSink& console, bool readied = false) {
    if (readied) state.PauseTiming();
    std::unique_ptr<ChartWindow> window = makeSdlChartWindow(console);
    if (readied) {
        window->prepareToOpen();
        state.ResumeTiming();
    }
    try {
        window->open();
    } catch (const ChartWindowUnavailable& unavailable) {
        state.SkipWithError(unavailable.what());
        return nullptr;
    }
    return window;
}

/// The sample recording (12 leads, 10 s), preprocessed, its beats found and its marks calculated.
std::unique_ptr<RecordingStore> markedSample() {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = 12;
    store->recordSeconds = 10;
    store->sampleCount = 10 * kSamplesPerSecond;
    store->amplitudeRatio = 0.1f;
    const WaveReadResult read = readWaveFile(TRACEMARK_SOURCE_DIR "/examples/d/data/map/sample.txt",
                                             store->leadCount, store->sampleCount, store->wave);
    if (read.status != WaveReadResult::Status::Ok) return nullptr;
    auto detection = std::make_unique<DetectionWork>();
    NoLines console;
    analyseRecording(*store, *detection, console);
    calculatePeakR(*store, console);
    return store;
}

/// A window as the program makes it, opened and showing its first frame, then closed: the
/// font is looked up and SDL's video and renderer are started and ended in every iteration.
void BM_WindowOpenToFirstFrame(benchmark::State& state) {
    chooseRenderer(state);
    NoLines console;
    for (auto _ : state) {
        std::unique_ptr<ChartWindow> window = openedWindow(state, console);
        if (!window) break;
        window->writeLine(" 保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)");
        sdl_test::present(*window);
    }
}

/// What the operator waits for after the last answer of the dialogue, during which the window
/// got ready (prepareToOpen): from opening it to its first frame. Making it ready and closing it
/// are left out of the time.
void BM_ReadiedWindowOpenToFirstFrame(benchmark::State& state) {
    chooseRenderer(state);
    NoLines console;
    for (auto _ : state) {
        std::unique_ptr<ChartWindow> window = openedWindow(state, console, true);
        if (!window) break;
        window->writeLine(" 保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)");
        sdl_test::present(*window);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

/// Pages of the correction, each drawn and shown: 60 right clicks (at two spots far apart, so
/// that none is a double-click) from the first page, then Escape; the time is per page.
void BM_CorrectionPageFlip(benchmark::State& state) {
    chooseRenderer(state);
    std::unique_ptr<RecordingStore> store = markedSample();
    if (!store) return state.SkipWithError("the sample recording is missing (make builds it)");
    constexpr int kFlips = 60;
    NoLines console;
    std::unique_ptr<ChartWindow> window = openedWindow(state, console);
    if (!window) return;
    auto chartState = std::make_unique<ChartState>();
    for (auto _ : state) {
        for (int flip = 0; flip < kFlips; ++flip)
            sdl_test::pushPress(*window, sdl_test::Button::Right, 1, flip % 2 ? 100 : 700, 200);
        sdl_test::pushKeyCode(0x1B);  // Escape
        correctionCommand(*store, *chartState, *window);
    }
    state.SetItemsProcessed(state.iterations() * (kFlips + 1));  // pages per second
}

/// The activation overview ("m") drawn over the whole window and shown, then left with Escape.
void BM_OverviewDraw(benchmark::State& state) {
    chooseRenderer(state);
    std::unique_ptr<RecordingStore> store = markedSample();
    if (!store) return state.SkipWithError("the sample recording is missing (make builds it)");
    NoLines console;
    std::unique_ptr<ChartWindow> window = openedWindow(state, console);
    if (!window) return;
    for (auto _ : state) {
        sdl_test::pushKeyCode(0x1B);  // Escape
        benchmark::DoNotOptimize(overviewCommand(*store, *window));
    }
}
// The program's renderer first, for all three: a GL stack started and ended in the same
// process can leave the display unable to open again, and then the rest are skipped.
BENCHMARK(BM_WindowOpenToFirstFrame)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadiedWindowOpenToFirstFrame)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectionPageFlip)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewDraw)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpenToFirstFrame)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadiedWindowOpenToFirstFrame)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectionPageFlip)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewDraw)->Arg(1)->Unit(benchmark::kMillisecond);

/// Runs program with args, its output thrown away; its exit status, or -1.
int runProgram(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    posix_spawn_file_actions_destroy(&actions);
    return ran ? WEXITSTATUS(status) : -1;
}

/// Times program with args as a whole process in every iteration (the benchmark skipped when it
/// fails).
void timeRuns(benchmark::State& state, const std::string& program, const std::vector<std::string>& args) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runProgram(program, args) != 0) return state.SkipWithError("the program failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

/// tracemark-export on the sample's marks: Arg 0 the CSV, else the PNG that many pixels wide.
void BM_ExportProcess(benchmark::State& state) {
    std::unique_ptr<RecordingStore> store = markedSample();
    if (!store) return state.SkipWithError("the sample recording is missing (make builds it)");
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string peakFile = folder + "/tracemark-bench-samplepr.csv";
    if (!replaceFileSafely(peakFile, formatPeakFile(*store)).ok()) return state.SkipWithError("cannot write");
    const int width = static_cast<int>(state.range(0));
    const std::vector<std::string> args =
        width == 0 ? std::vector<std::string>{"--csv", folder + "/tracemark-bench-export.csv", peakFile}
                   : std::vector<std::string>{"--png", folder + "/tracemark-bench-export.png", "--width",
                                              std::to_string(width), peakFile};
    namespace fs = std::filesystem;
    timeRuns(state, (fs::read_symlink("/proc/self/exe").parent_path() / "tracemark-export").string(), args);
}
BENCHMARK(BM_ExportProcess)->Arg(0)->Arg(1600)->Arg(6000)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A process that does nothing (/bin/true), started and waited for as the export is: the floor
/// that the export's CSV row is read against.
void BM_ProcessStart(benchmark::State& state) { timeRuns(state, "/bin/true", {}); }
BENCHMARK(BM_ProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tracemark
