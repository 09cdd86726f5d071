// The doubtful-mark rule on the largest table: 200 rows of 20 leads, worked
// out again for every correction page shown (its status line, markers and Tab
// keys), on the table alone and with the recording's lead 1 (sizes, shapes).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "peaks/doubtful.h"

namespace {

using namespace tracemark;

std::unique_ptr<RecordingStore> fullTable() {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = kMaxLeads;
    store->recordSeconds = 30;
    store->peakRowCount = kMaxPeakRows;
    // Beats 150 msec apart (the most 30 s can hold), each lead a little later,
    // with every seventh mark off its delay.
    for (int r = 1; r <= kMaxPeakRows; ++r)
        for (int j = 1; j <= kMaxLeads; ++j)
            store->peakR(r, j) = 100.0f + 149.0f * r + 2.0f * j + (r % 7 == 0 && j > 1 ? 30.0f : 0.0f);
    return store;
}

void BM_ReviewFullTable(benchmark::State& state) {
    auto store = fullTable();
    for (auto _ : state) {
        DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
        benchmark::DoNotOptimize(review.doubtfulPages(store->recordSeconds));
    }
}
BENCHMARK(BM_ReviewFullTable)->Unit(benchmark::kMillisecond);

void BM_ReviewFullTableWithRecording(benchmark::State& state) {
    auto store = fullTable();
    store->sampleCount = 30000;
    // Lead 1: a spike at every mark, every fifth one of another shape, every ninth small.
    for (int r = 1; r <= kMaxPeakRows; ++r) {
        const int at = static_cast<int>(store->peakR(r, 1));
        const float size = r % 9 == 0 ? 0.2f : 1.0f, sign = r % 5 == 0 ? -1.0f : 1.0f;
        for (int k = -10; k <= 10; ++k) store->wave(at + k, 1) = sign * size * (1.0f - std::abs(k) / 10.0f);
    }
    for (auto _ : state) {
        DoubtfulReview review = reviewMarks(*store);
        benchmark::DoNotOptimize(review.doubtfulPages(store->recordSeconds));
        benchmark::DoNotOptimize(review.pageFindings(1, 0, store->recordSeconds));
    }
}
BENCHMARK(BM_ReviewFullTableWithRecording)->Unit(benchmark::kMillisecond);

}  // namespace
