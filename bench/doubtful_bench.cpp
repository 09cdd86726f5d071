// The doubtful-mark rule on the largest table: 200 rows of 20 leads, worked
// out again for every correction page shown (its status line and Tab keys).

#include <benchmark/benchmark.h>

#include <memory>

#include "peaks/doubtful.h"

namespace {

using namespace tracemark;

void BM_ReviewFullTable(benchmark::State& state) {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = kMaxLeads;
    store->recordSeconds = 30;
    store->peakRowCount = kMaxPeakRows;
    // Beats 150 msec apart (the most 30 s can hold), each lead a little later,
    // with every seventh mark off its delay.
    for (int r = 1; r <= kMaxPeakRows; ++r)
        for (int j = 1; j <= kMaxLeads; ++j)
            store->peakR(r, j) = 100.0f + 149.0f * r + 2.0f * j + (r % 7 == 0 && j > 1 ? 30.0f : 0.0f);
    for (auto _ : state) {
        DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
        benchmark::DoNotOptimize(review.doubtfulPages(store->recordSeconds));
    }
}
BENCHMARK(BM_ReviewFullTable)->Unit(benchmark::kMillisecond);

}  // namespace
