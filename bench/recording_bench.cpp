// The automatic part of one full-size recording as the batch command does it (read, preprocess,
// detect, calculate, write), whole and phase by phase, beside the bare reader (the whole file
// with fread and every number with std::from_chars, nothing else), so that their ratio can be
// read off one run. On a synthetic recording of 20 leads and 30 s (the bundled sample's values
// repeated, about 4.5 MB) and, where the real recordings are at hand, the 15-lead one of 30 s.
//
// The store is kept from one iteration to the next, as a batch worker keeps it, and the bare
// reader's memory comes back from the heap: the fresh memory that a process of its own touches is
// not in these figures (time whole processes for that: build/bare_reader is the yardstick).
// TRACEMARK_REAL_DATA may name the folder of the real recordings.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/pipeline.h"
#include "peaks/detection.h"
#include "platform/big_memory.h"
#include "platform/file_io.h"
#include "recording/preprocess.h"
#include "recording/wave_reader.h"
#include "results/calculation.h"
#include "results/peak_file.h"
#include "tools/bare_reader.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;

struct Recording {
    const char* name;
    std::string path;  // empty when the file is not at hand
    int leads, seconds;
};

/// The sample's lines and leads repeated to 20 leads and 30 seconds, written once per run.
std::string syntheticRecording() {
    std::ifstream sample(TRACEMARK_SOURCE_DIR "/examples/d/data/map/sample.txt");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(sample, line);) {
        std::istringstream values(line);
        rows.emplace_back();
        for (std::string value; values >> value;) rows.back().push_back(value);
    }
    if (rows.empty() || rows[0].empty()) return {};
    const fs::path path = fs::temp_directory_path() / "tracemark-bench-synthetic.txt";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kMaxSamples; ++i) {
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(i) % rows.size()];
        for (int j = 0; j < kMaxLeads; ++j)
            out << (j ? " " : "") << row[static_cast<std::size_t>(j) % row.size()];
        out << '\n';
    }
    return out ? path.string() : std::string();
}

/// The real 15-lead recording, from the folder TRACEMARK_REAL_DATA names or else the usual one.
std::string realRecording() {
    const char* folder = std::getenv("TRACEMARK_REAL_DATA");
    const fs::path path =
        fs::path(folder && *folder ? folder : TRACEMARK_REAL_DATA_DIR) / "ptb_s0010_re_000s_30s.txt";
    return fs::exists(path) ? path.string() : std::string();
}

const Recording& recording(int which) {
    static const Recording recordings[] = {
        {"synthetic 20 leads 30 s", syntheticRecording(), kMaxLeads, 30},
        {"real 15 leads 30 s", realRecording(), 15, 30},
    };
    return recordings[which];
}

/// A store that lives as long as the benchmark, set up for the recording.
BigObject<RecordingStore>& freshStore(const Recording& rec) {
    static BigObject<RecordingStore> store;
    std::destroy_at(store.get());
    std::construct_at(store.get());
    store->leadCount = rec.leads;
    store->recordSeconds = rec.seconds;
    store->sampleCount = rec.seconds * kSamplesPerSecond;
    store->amplitudeRatio = 0.1f;
    return store;
}

std::string peakFilePath() { return (fs::temp_directory_path() / "tracemark-bench-peakR.csv").string(); }

bool readInto(RecordingStore& store, const Recording& rec) {
    return readWaveFileInPieces(rec.path, store.leadCount, store.sampleCount, store.wave).status ==
           WaveReadResult::Status::Ok;
}

DetectionWork& detectionWork() {
    static const auto work = std::make_unique<DetectionWork>();
    return *work;
}

/// What the batch command does with one recording, from the reset of the store to the peakR file.
bool markOneRecording(const Recording& rec, const std::string& peakFile) {
    RecordingStore& store = *freshStore(rec);
    DetectionWork& detection = detectionWork();
    std::destroy_at(&detection);
    std::construct_at(&detection);
    if (!readInto(store, rec)) return false;
    NoLines discarded;
    analyseRecording(store, detection, discarded);
    if (!hasChartData(store)) return false;
    calculatePeakR(store, discarded);
    return replaceFileSafely(peakFile, formatPeakFile(store)).ok();
}

#define NEEDS_RECORDING(state, rec)                                     \
    if ((rec).path.empty()) {                                           \
        (state).SkipWithError(                                          \
            "the recording is not at hand (build first; the real "      \
            "recordings: ../shared/data/real or TRACEMARK_REAL_DATA)"); \
        return;                                                         \
    }

void BM_BareReader(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    for (auto _ : state) benchmark::DoNotOptimize(bare::readEveryNumber(rec.path.c_str()).sum);
}

void BM_Whole(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    const std::string peakFile = peakFilePath();
    for (auto _ : state)
        if (!markOneRecording(rec, peakFile)) return state.SkipWithError("the recording was not marked");
    fs::remove(peakFile);
}

void BM_Read(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    RecordingStore& store = *freshStore(rec);
    for (auto _ : state)
        if (!readInto(store, rec)) return state.SkipWithError("the recording cannot be read");
}

/// The store after the phases before the one measured.
RecordingStore& storeBefore(const Recording& rec, int phases) {
    RecordingStore& store = *freshStore(rec);
    NoLines discarded;
    readInto(store, rec);
    if (phases > 1) preprocessLeads(store, discarded);
    if (phases > 2) detectBeats(store, detectionWork()), rebuildBeatTimes(store);
    if (phases > 3) calculatePeakR(store, discarded);
    return store;
}

void BM_Preprocess(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    RecordingStore& store = storeBefore(rec, 1);
    auto read = std::make_unique<WaveTable>(store.wave);
    NoLines discarded;
    for (auto _ : state) {
        state.PauseTiming();
        store.wave = *read;  // the preprocessing centres in place
        state.ResumeTiming();
        preprocessLeads(store, discarded);
    }
}

void BM_Detect(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    RecordingStore& store = storeBefore(rec, 2);
    for (auto _ : state) {
        detectBeats(store, detectionWork());
        rebuildBeatTimes(store);
    }
}

void BM_Calculate(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    RecordingStore& store = storeBefore(rec, 3);
    NoLines discarded;
    for (auto _ : state) calculatePeakR(store, discarded);
}

/// The peakR file written safely (flushed to the disk before the rename), and, for the cost of
/// that flush, the same text written plainly.
void BM_Write(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    const RecordingStore& store = storeBefore(rec, 4);
    const std::string peakFile = peakFilePath();
    for (auto _ : state)
        if (!replaceFileSafely(peakFile, formatPeakFile(store)).ok())
            return state.SkipWithError("cannot write");
    fs::remove(peakFile);
}

void BM_WriteWithoutSync(benchmark::State& state, int which) {
    const Recording& rec = recording(which);
    NEEDS_RECORDING(state, rec);
    const RecordingStore& store = storeBefore(rec, 4);
    const std::string peakFile = peakFilePath();
    for (auto _ : state) std::ofstream(peakFile, std::ios::binary) << formatPeakFile(store);
    fs::remove(peakFile);
}

const int registered = [] {
    const struct {
        const char* name;
        void (*run)(benchmark::State&, int);
    } phases[] = {
        {"Recording_BareReader", BM_BareReader}, {"Recording_Whole", BM_Whole},
        {"Recording_1_Read", BM_Read},           {"Recording_2_Preprocess", BM_Preprocess},
        {"Recording_3_Detect", BM_Detect},       {"Recording_4_Calculate", BM_Calculate},
        {"Recording_5_Write", BM_Write},         {"Recording_5_WriteWithoutSync", BM_WriteWithoutSync}};
    for (int which : {0, 1})
        for (const auto& phase : phases)
            benchmark::RegisterBenchmark(
                (std::string(phase.name) + (which ? "/real15" : "/synthetic")).c_str(), phase.run, which)
                ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
}  // namespace tracemark
