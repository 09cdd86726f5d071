#include "peaks/correction.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "chart/plot.h"
#include "chart/waveform_chart.h"
#include "platform/lines.h"

namespace tracemark {

namespace {

const char* const kInstruction = "左ボタンpeakR変更、右＝次へ、早右＝前へ";
const char* const kTableFull = "peakRの行が一杯(200行)のため追加できません。";

constexpr float kTraceLift = 0.05f;  // the page's trace sits this much higher than the main chart's
constexpr int16_t kMarkTop = 50, kMarkBottom = 250;
constexpr int16_t kPressLineBottom = 350;
constexpr float kNoMarkDistance = 999999.0f;

/// The page's samples; positions past the end of the recording are 0.
void fillPage(const RecordingStore& store, const CorrectionPage& page,
              std::array<float, kPageSamples>& values) {
    for (int i = 1; i <= kPageSamples; ++i) {
        int sample = page.windowStart + i;
        values[i - 1] = sample <= store.sampleCount ? store.wave(sample, page.lead) : 0.0f;
    }
}

/// Scales the page by its own largest amplitude. A page of zeros has no scale
/// of its own: it keeps the previous one, which puts it on the zero line and
/// leaves the main chart's next redraw a finite scale.
void scalePage(ChartState& chart, const std::array<float, kPageSamples>& values) {
    float ampMax = -9999.0f;
    for (float value : values) ampMax = std::fmax(ampMax, std::fabs(value));
    chart.ampMax = ampMax;
    chart.xPerSampleWin = (chart.chartRight - chart.chartLeft) / static_cast<float>(kPageSamples);
    float yPerUnit = (chart.chartBottom - chart.chartTop) / (ampMax * 2.0f);
    if (std::isfinite(yPerUnit)) chart.yPerUnit = yPerUnit;
}

void drawPageTrace(RecordingStore& store, ChartState& chart, ChartWindow& window,
                   const CorrectionPage& page) {
    std::array<float, kPageSamples> values;
    fillPage(store, page, values);
    scalePage(chart, values);
    for (int i = 1; i <= kPageSamples; ++i) {
        chart.plotX(i) = chart.xPerSampleWin * chart.sampleAxis(i) + chart.chartLeft;
        chart.plotY(i) = clampToWindow(chart.chartMid - chart.yPerUnit * values[i - 1] - kTraceLift);
    }
    GPL(window, kPageSamples, chart.plotX.data(), chart.plotY.data());
}

/// Every row is looked at, not only the rows in use: an empty row (0) is
/// never on a page.
void drawPageMarks(RecordingStore& store, const ChartState& chart, ChartWindow& window,
                   const CorrectionPage& page) {
    window.setColorRgb(kMarkRed);
    for (int r = 1; r <= kMaxPeakRows; ++r) {
        std::optional<int16_t> column =
            markColumn(store.peakR(r, page.lead), page.windowStart, chart.xPerSampleWin);
        if (column) LINE(window, *column, kMarkTop, *column, kMarkBottom);
    }
}

/// Clears the window and shows the page; false when the page's lead is past
/// the last lead, which ends the command.
bool showPage(RecordingStore& store, ChartState& chart, ChartWindow& window, const CorrectionPage& page,
              bool tableFull) {
    window.clearScreen();
    if (page.lead > store.leadCount) return false;
    chart.windowStart = page.windowStart;
    window.writeLine(pageHeader(page));
    drawPageTrace(store, chart, window, page);
    drawPageMarks(store, chart, window, page);
    say(window, kInstruction);
    if (tableFull) say(window, kTableFull);
    window.useCrossHairCursor();
    return true;
}

PressOutcome pressLeft(RecordingStore& store, ChartWindow& window, const CorrectionPage& page, int column) {
    // Seen until the page is drawn again.
    window.setColorRgb(kMarkRed);
    auto x = static_cast<int16_t>(column);
    LINE(window, x, kMarkTop, x, kPressLineBottom);
    return applyLeftPress(store.peakR, store.peakRowCount, page.lead, markAtColumn(page.windowStart, column));
}

}  // namespace

CorrectionPage selectPage(int32_t& pageIndex, int32_t recordSeconds) {
    assert(recordSeconds >= 1 && "a recording lasts at least one second");
    if (pageIndex <= 0) {
        pageIndex = 0;
        return {};
    }
    int32_t pagesPerLead = 2 * recordSeconds;
    return {pageIndex / pagesPerLead + 1, (pageIndex % pagesPerLead) * kPageStep};
}

std::string pageHeader(const CorrectionPage& page) {
    float firstSecond = static_cast<float>(page.windowStart) / 1000.0f;
    float lastSecond = static_cast<float>(page.windowStart + kPageSamples) / 1000.0f;
    char line[128];
    std::snprintf(line, sizeof line, "誘導%3dの%5.1f-%5.1fsecを解析します。", static_cast<int>(page.lead),
                  static_cast<double>(firstSecond), static_cast<double>(lastSecond));
    return line;
}

float markAtColumn(int32_t windowStart, int column) {
    return static_cast<float>(windowStart) + static_cast<float>(column) / 0.6f;
}

std::optional<int16_t> markColumn(float mark, int32_t windowStart, float xPerSampleWin) {
    if (!(mark >= static_cast<float>(windowStart + 1) &&
          mark <= static_cast<float>(windowStart + kPageSamples)))
        return std::nullopt;
    int32_t offset = static_cast<int32_t>(mark) - windowStart;
    float scaled = static_cast<float>(offset) * xPerSampleWin * 1000.0f;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

PressOutcome applyLeftPress(PeakTable& peakR, int32_t& peakRowCount, int32_t lead, float mark) {
    assert(peakRowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    // The press opens row n for the new mark; with the table full there is no
    // row n, and only a removal can follow.
    const int32_t n = peakRowCount + 1;
    const bool roomForRow = n <= kMaxPeakRows;
    if (roomForRow) peakR(n, lead) = mark;

    float distance = kNoMarkDistance;
    int32_t nearest = 0;
    for (int32_t i = 1; i <= n - 1; ++i) {
        if (peakR(i, lead) == 0.0f) continue;
        float d = std::fabs(peakR(i, lead) - mark);
        if (d <= distance) {  // <=: of two marks equally near, the later row's
            nearest = i;
            distance = d;
        }
    }

    PressOutcome outcome;
    if (distance <= kRemovalRadiusMs) {
        peakR(nearest, lead) = 0.0f;
        if (roomForRow) peakR(n, lead) = 0.0f;
        outcome = PressOutcome::Removed;
    } else if (!roomForRow) {
        return PressOutcome::TableFull;
    } else {
        peakRowCount = n;
        outcome = PressOutcome::Added;
    }
    sortLeadMarks(peakR, peakRowCount, lead);
    return outcome;
}

void sortLeadMarks(PeakTable& peakR, int32_t rowCount, int32_t lead) {
    assert(rowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    std::array<float, kMaxPeakRows> sortList{};
    for (int32_t j = 1; j <= rowCount; ++j) sortList[j - 1] = peakR(j, lead);
    for (int32_t j = 1; j <= rowCount; ++j) {
        peakR(j, lead) = 0.0f;
        float smallest = kNoMarkDistance;
        int32_t found = 0;
        for (int32_t i = 1; i <= rowCount; ++i) {
            float value = sortList[i - 1];
            if (value != 0.0f && value < smallest) {
                smallest = value;
                found = i;
            }
        }
        if (found != 0) {
            peakR(j, lead) = smallest;
            sortList[found - 1] = 0.0f;
        }
    }
}

void correctionCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart) {
    int32_t pageIndex = 0;
    CorrectionPage page = selectPage(pageIndex, store.recordSeconds);
    bool tableFull = false;
    while (showPage(store, chartState, chart, page, tableFull)) {
        tableFull = false;
        MouseEvent event = chart.waitOnMouseEvent(kCorrectionEvents);
        switch (event.event) {
            case kWindowClosedEvent:
                throw InputEnded{InputEnded::Source::ChartWindow};
            case kRightDoubleClick:
                // The double-click's first press has already gone one page forward.
                pageIndex -= 2;
                page = selectPage(pageIndex, store.recordSeconds);
                break;
            case kRightPress:
                ++pageIndex;
                page = selectPage(pageIndex, store.recordSeconds);
                break;
            case kLeftPress:
                tableFull = pressLeft(store, chart, page, event.x) == PressOutcome::TableFull;
                break;
            default:  // no awaited event: the same page again
                break;
        }
    }
}

}  // namespace tracemark
