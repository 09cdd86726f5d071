// The slopes of a full recording, 20 leads of 30 seconds (600 000 fits), by the literal form
// (TRAPL for every window) and by the form the program uses, and the beat detection on them.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "peaks/detection.h"
#include "recording/preprocess.h"
#include "tests/recording_file.h"

namespace tracemark {
namespace {

// Counts the lines that preprocessing writes and drops their text, so the "messages" counter can
// report how many lines one pass writes.
struct CountingSink : LineSink {
    long lines = 0;
    void writeLine(std::string_view) override { ++lines; }
};

/// The bundled sample (12 leads, 10 seconds) repeated to fill 20 leads and 30 seconds.
const RecordingStore* fullRecording() {
    // Built once, on the first call, and shared by every benchmark here; it is null when the
    // sample cannot be loaded, so each caller checks it before use.
    static const std::unique_ptr<RecordingStore> recording = []() -> std::unique_ptr<RecordingStore> {
        auto sample = std::make_unique<RecordingStore>();
        if (!loadRecordingFile(TRACEMARK_SOURCE_DIR "/examples/d/data/map/sample.txt", *sample))
            return nullptr;
        auto full = std::make_unique<RecordingStore>();
        full->leadCount = kMaxLeads;
        // Integer division, so any samples beyond whole seconds do not count toward recordSeconds.
        full->recordSeconds = kMaxSamples / kSamplesPerSecond;
        full->sampleCount = kMaxSamples;
        full->amplitudeRatio = 0.1f;
        // Indices are 1-based and wrap around the sample, so lead 13 reads lead 1 and lead 20
        // reads lead 8 of the 12.
        for (int j = 1; j <= kMaxLeads; ++j)
            for (int i = 1; i <= kMaxSamples; ++i)
                full->wave(i, j) =
                    sample->wave((i - 1) % sample->sampleCount + 1, (j - 1) % sample->leadCount + 1);
        return full;
    }();
    return recording.get();
}

// Takes a plain function pointer, so any lambda passed in must be captureless.
void preprocessRecording(benchmark::State& state, void (*preprocess)(RecordingStore&, LineSink&)) {
    const RecordingStore* recording = fullRecording();
    if (!recording) return state.SkipWithError("the sample recording is missing: build the project first");
    // Works on a copy, so the shared recording stays raw for the other benchmarks.
    auto store = std::make_unique<RecordingStore>(*recording);
    CountingSink console;
    for (auto _ : state) {
        // Restoring the raw wave is left out of the time, so every timed pass starts from the same
        // input.
        state.PauseTiming();
        store->wave = recording->wave;  // the preprocessing centres in place
        state.ResumeTiming();
        preprocess(*store, console);
        // Keeps the slope results from being optimised away.
        benchmark::DoNotOptimize(store->deriv.cells.data());
    }
    state.counters["fits"] = double(recording->sampleCount) * recording->leadCount;
    // Total lines over all iterations gives the lines of one pass.
    state.counters["messages"] = double(console.lines) / double(state.iterations());
}

void BM_PreprocessLiteral(benchmark::State& state) { preprocessRecording(state, preprocessLeadsLiteral); }
void BM_Preprocess(benchmark::State& state) { preprocessRecording(state, preprocessLeads); }

/// The fast form with 8, 4 or 2 windows at once, where this processor runs that width.
void BM_PreprocessLanes(benchmark::State& state) {
    // Static, so the captureless lambda below can read it without a capture; it is set again on
    // each run of the benchmark.
    static SlopeLanes lanes;
    // Any argument other than 8 or 4 selects Two.
    lanes = state.range(0) == 8   ? SlopeLanes::Eight
            : state.range(0) == 4 ? SlopeLanes::Four
                                  : SlopeLanes::Two;
    auto probe = std::make_unique<RecordingStore>();  // no leads: runs nothing, only answers
    CountingSink console;
    // A false result means the width is not available, and the benchmark is skipped before any
    // timing.
    if (!preprocessLeadsWith(lanes, *probe, console))
        return state.SkipWithError("this processor lacks that width");
    preprocessRecording(
        state, [](RecordingStore& store, LineSink& sink) { preprocessLeadsWith(lanes, store, sink); });
}

void BM_DetectBeats(benchmark::State& state) {
    const RecordingStore* recording = fullRecording();
    if (!recording) return state.SkipWithError("the sample recording is missing: build the project first");
    auto store = std::make_unique<RecordingStore>(*recording);
    CountingSink console;
    // Preprocessing runs once, outside the loop, so only detection is timed.
    preprocessLeads(*store, console);
    auto work = std::make_unique<DetectionWork>();
    for (auto _ : state) {
        detectBeats(*store, *work);
        benchmark::DoNotOptimize(store->beatList.cells.data());
    }
    int beats = 0;
    while (beats < kMaxBeats && store->beatList(beats + 1) != 0.0f) ++beats;
    state.counters["beats"] = beats;
}

// MinTime(2.0) makes this benchmark measure for at least 2 seconds.
BENCHMARK(BM_PreprocessLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Preprocess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreprocessLanes)->Arg(8)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectBeats)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tracemark
