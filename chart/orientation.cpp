/*
 * Draws the strip under the main chart: a grey time axis with a tick and a label for each second,
 * then the recording's line and a note on the axis, each at its own text row. The recording's name
 * is the shown wave path with trailing blanks and folder cut off. The same name feeds both the
 * window title and the recording line. The beat count is read off beatTimes, so the strip shows
 * the beats only when it is drawn after the redraw that sets them.
 */
#include "chart/orientation.h"

#include <cstdio>
#include <string_view>

#include "platform/canvas.h"
#include "platform/shown_text.h"
#include "recording/file_paths.h"

namespace tracemark {

namespace {

constexpr int32_t kAxisGrey = 0x808080;
constexpr int32_t kLabelGrey = 0xC0C0C0;
constexpr int kAxisRow = kBelowChartTop;
constexpr int kTickLength = 4;
// 600 columns over 4 seconds gives 150 columns a second, so the ticks fall at columns 0, 150, 300,
// 450, 600 and 750.
constexpr int kPixelsPerSecond = 150;  // 4000 msec over 600 columns
constexpr int kAxisSeconds = 5;        // the canvas reaches 5.33 s: the marks right of the trace

// Counts entries from index 1 up to the first zero, so a zero ends the count even when later
// entries are set; index kMaxBeats itself is never looked at.
int beatsShown(const RecordingStore& store) {
    int count = 0;
    for (int j = 1; j < kMaxBeats && store.beatTimes(j) != 0; ++j) ++count;
    return count;
}

void drawAxis(ChartWindow& window) {
    window.setColorRgb(kAxisGrey);
    window.moveTo(0, kAxisRow);
    window.lineTo(kCanvasWidth - 1, kAxisRow);
    for (int second = 0; second <= kAxisSeconds; ++second) {
        const auto x = static_cast<int16_t>(second * kPixelsPerSecond);
        window.moveTo(x, kAxisRow);
        window.lineTo(x, kAxisRow + kTickLength);
    }
    window.setColorRgb(kLabelGrey);
    for (int second = 0; second <= kAxisSeconds; ++second) {
        const std::string label = std::to_string(second) + " s";
        // Centred on the tick, the first one from the left edge on.
        const int x = second == 0 ? 0 : second * kPixelsPerSecond - kTextLineHeight / 2;
        window.drawText(x, kAxisRow + kTickLength, label);
    }
}

}  // namespace

std::string recordingFileName(const RecordingStore& store) {
    std::string_view path = shownWavePath(store);
    while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
    // Both separators count, so a path with either kind of folder loses it; a path with neither is
    // the name as it stands.
    const std::size_t folder = path.find_last_of("\\/");
    return shownUtf8(folder == std::string_view::npos ? path : path.substr(folder + 1));
}

std::string chartTitle(const RecordingStore& store) {
    std::string title = "TRACEMARK — ";
    title += recordingFileName(store);
    return title;
}

std::string recordingLine(const RecordingStore& store) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "  %d誘導 %d秒  検出した心拍 %d  振幅比 %g", store.leadCount,
                  store.recordSeconds, beatsShown(store), static_cast<double>(store.amplitudeRatio));
    std::string line = " ";
    line += recordingFileName(store);
    line += numbers;
    return line;
}

void drawOrientation(const RecordingStore& store, ChartWindow& window) {
    drawAxis(window);
    window.writeLineAtRow(kRecordingRow, recordingLine(store));
    window.writeLineAtRow(kAxisNoteRow,
                          " 上は誘導1の最初の4秒 (時間軸は秒)。4秒より右の印は、その後の心拍。");
}

}  // namespace tracemark
