// Reading a full recording: 20 leads, 30 seconds, about 5 MB of text.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "recording/wave_reader.h"

namespace {

using namespace tracemark;

// Builds kMaxSamples lines of kMaxLeads values each, separated by single spaces with none at the
// start of a line; each value is 1.5·sin(0.01·i + lead), so it lies in ±1.5 and "%.4f" fits easily
// in 32 bytes.
std::string fullRecordingText() {
    std::string text;
    char value[32];
    for (int i = 1; i <= kMaxSamples; ++i) {
        for (int lead = 1; lead <= kMaxLeads; ++lead) {
            std::snprintf(value, sizeof value, lead == 1 ? "%.4f" : " %.4f", std::sin(0.01 * i + lead) * 1.5);
            text += value;
        }
        text += '\n';
    }
    return text;
}

void BM_ParseFullRecording(benchmark::State& state) {
    // Built once, so only parseWave is timed, never the text generation.
    static const std::string text = fullRecordingText();
    auto store = std::make_unique<RecordingStore>();
    for (auto _ : state) {
        WaveReadResult result = parseWave(text, kMaxLeads, kMaxSamples, store->wave);
        benchmark::DoNotOptimize(result.status);
    }
    // Reports throughput as text bytes parsed per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseFullRecording)->Unit(benchmark::kMillisecond);

void BM_ReadFullRecordingFile(benchmark::State& state) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "tracemark-bench-recording.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first read.
    std::ofstream(path, std::ios::binary) << fullRecordingText();
    auto store = std::make_unique<RecordingStore>();
    for (auto _ : state) {
        // Unlike the parse benchmark, each pass also opens and reads the file.
        WaveReadResult result = readWaveFile(path.string(), kMaxLeads, kMaxSamples, store->wave);
        benchmark::DoNotOptimize(result.status);
    }
    // The temporary file is removed once timing ends.
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFullRecordingFile)->Unit(benchmark::kMillisecond);

}  // namespace
