// The beat view of a 20-lead, 30-second recording with a beat every 750 msec: each redraw as the
// operator waits for it after a key or a press (the doubtful review made again, the 20 bands drawn
// and the picture shown), through the real SDL2 window at 1600 x 960 (scale 2) with the renderer
// the program chooses (SDL's software renderer), on the X display that DISPLAY names, else SDL's
// offscreen driver; and the same drawing on the pixel canvas alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/scripted.h"
#include "platform/sdl_chart_window.h"
#include "platform/sdl_test_hooks.h"
#include "review/beat_view.h"

namespace tracemark {
namespace {

/// 20 leads of 30 s: on every lead a sharp deflection at each beat, (lead - 1) * 4 msec after lead
/// 1's, on a slow wave; the marks at the deflections, one row per beat.
std::unique_ptr<RecordingStore> twentyLeads() {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = kMaxLeads;
    store->recordSeconds = 30;
    store->sampleCount = kMaxSamples;
    int32_t row = 0;
    for (int32_t beat = 400; beat < kMaxSamples - 200; beat += 750) {
        ++row;
        for (int32_t lead = 1; lead <= kMaxLeads; ++lead)
            store->peakR(row, lead) = static_cast<float>(beat + (lead - 1) * 4);
    }
    store->peakRowCount = row;
    for (int32_t lead = 1; lead <= kMaxLeads; ++lead)
        for (int32_t i = 1; i <= kMaxSamples; ++i) {
            const int32_t sinceBeat = (i - 400 - (lead - 1) * 4 + 750 * 40) % 750;
            const double spike = sinceBeat < 30 ? std::sin(sinceBeat * 0.21) : 0.0;
            store->wave(i, lead) = static_cast<float>(0.2 * std::sin(i * 0.006 + lead) + spike);
        }
    return store;
}

void BM_BeatViewRedrawShown(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    unsetenv("TRACEMARK_RENDERER");
    const std::unique_ptr<RecordingStore> store = twentyLeads();
    NoLines console;
    std::unique_ptr<ChartWindow> window = sdl_test::makeWindowAtScale(console, 2);
    try {
        window->open();
    } catch (const ChartWindowUnavailable& unavailable) {
        return state.SkipWithError(unavailable.what());
    }
    int32_t beat = 1;
    for (auto _ : state) {
        const DoubtfulReview review = reviewMarks(*store);
        drawBeatView(*store, review, beat, *window, "");
        sdl_test::present(*window);
        beat = beat % review.beatCount() + 1;  // the next beat each time, as Right shows them
    }
    window->close();
}
BENCHMARK(BM_BeatViewRedrawShown)->Unit(benchmark::kMillisecond);

void BM_BeatViewDrawOnCanvas(benchmark::State& state) {
    const std::unique_ptr<RecordingStore> store = twentyLeads();
    const DoubtfulReview review = reviewMarks(*store);
    ScriptedChart chart;
    int32_t beat = 1;
    for (auto _ : state) {
        drawBeatView(*store, review, beat, chart, "");
        benchmark::DoNotOptimize(chart.canvas.pixels().data());
        beat = beat % review.beatCount() + 1;
    }
}
BENCHMARK(BM_BeatViewDrawOnCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tracemark
