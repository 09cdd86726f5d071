// The activation of the beats on the largest table: 200 rows of 20 leads, worked
// out for every redraw of the main chart (its row of groups) and every overview
// drawn. /0: three sequences taking turns with a few msec of jitter; /1: every
// beat its own sequence, the grouping's worst case (as many rounds as beats).

#include <benchmark/benchmark.h>

#include <memory>

#include "peaks/activation.h"
#include "review/overview_groups.h"

namespace {

using namespace tracemark;

std::unique_ptr<RecordingStore> fullTable(bool everyBeatOwnSequence) {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = kMaxLeads;
    store->recordSeconds = 30;
    store->peakRowCount = kMaxPeakRows;
    for (int r = 1; r <= kMaxPeakRows; ++r) {
        const float beat = 100.0f + 149.0f * static_cast<float>(r);
        store->peakR(r, 1) = beat;
        for (int j = 2; j <= kMaxLeads; ++j) {
            const int sequence = everyBeatOwnSequence ? r : r % 3;
            const float delay = static_cast<float>((sequence * 37 + j * 11) % 60);
            store->peakR(r, j) = beat + (everyBeatOwnSequence ? delay + 15.0f * static_cast<float>(r % 5)
                                                              : delay + static_cast<float>((r * j) % 5));
        }
    }
    return store;
}

void BM_ActivationFullTable(benchmark::State& state) {
    auto store = fullTable(state.range(0) == 1);
    const DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
    for (auto _ : state) benchmark::DoNotOptimize(analyseActivation(review));
}
BENCHMARK(BM_ActivationFullTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// The row under the main chart as a redraw makes it: the review and the groups.
void BM_ActivationGroupsLine(benchmark::State& state) {
    auto store = fullTable(state.range(0) == 1);
    for (auto _ : state) benchmark::DoNotOptimize(activationGroupsLine(*store));
}
BENCHMARK(BM_ActivationGroupsLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
