// Drawing and showing the main chart: a 4000-point trace and 199 beat marks,
// first on the pixel canvas alone, then through the SDL2 window up to the
// picture on screen (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/scripted.h"
#include "platform/sdl_chart_window.h"
#include "platform/sdl_test_hooks.h"

namespace {

using namespace tracemark;

/// The redraw's calls: clear, the blue trace over columns 0 to 600, a cyan
/// mark from row 30 to 269 every 20 columns, and the menu line.
void drawMainChart(ChartWindow& window) {
    window.clearScreen();
    window.setColorRgb(0xF00000);
    for (int i = 1; i <= 4000; ++i) {
        const auto x = static_cast<int16_t>(i * 600 / 4000);
        // A wandering signal with a sharp deflection every 800 samples, clamped to rows 0 to 299.
        const double spike = (i % 800 < 20) ? 140.0 * std::sin(i % 800 * 0.314) : 0.0;
        const double y = 150.0 - 40.0 * std::sin(i * 0.004) - spike;
        const auto row = static_cast<int16_t>(std::fmin(299.0, std::fmax(0.0, y)));
        if (i == 1) window.moveTo(x, row);
        window.lineTo(x, row);
    }
    window.setColorRgb(0xFFFF00);
    for (int beat = 1; beat <= 199; ++beat) {
        const auto x = static_cast<int16_t>(beat * 20);
        window.moveTo(x, 30);
        window.lineTo(x, 269);
    }
    window.writeLine(" 保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)");
}

void BM_DrawMainChartOnCanvas(benchmark::State& state) {
    ScriptedChart chart;
    for (auto _ : state) {
        drawMainChart(chart);
        benchmark::DoNotOptimize(chart.canvas.pixels().data());
    }
}
BENCHMARK(BM_DrawMainChartOnCanvas)->Unit(benchmark::kMillisecond);

void BM_DrawAndPresentMainChart(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NoLines console;
    std::unique_ptr<ChartWindow> window =
        sdl_test::makeWindowAtScale(console, static_cast<int>(state.range(0)));
    window->open();
    for (auto _ : state) {
        drawMainChart(*window);
        sdl_test::present(*window);
    }
    window->close();
}
// Window scales 1 and 2: the picture is enlarged by a whole number on screen.
BENCHMARK(BM_DrawAndPresentMainChart)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
