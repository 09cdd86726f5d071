/*
 * Runs the correction command's page loop. Each pass draws one page of one lead (the trace scaled
 * to that page, its peakR marks, the beat ticks and finding markers, then the finding, note,
 * status and key lines), waits for a press or key, and turns it into a new page index or a change
 * of the peakR table. A left press goes through applyLeftPress, wrapped by MarkHistory::begin and
 * commit so that u and U can take it back and do it again. The doubtful review is rebuilt from the
 * store for each page, so findings and Tab stops follow every change at once. The loop ends on
 * Escape, when the page index reaches a lead past the last one, or by InputEnded when the window
 * closes.
 */
#include "review/correction.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "answers/fixed_text.h"
#include "chart/plot.h"
#include "chart/waveform_chart.h"
#include "peaks/doubtful.h"
#include "peaks/mark_history.h"
#include "platform/lines.h"
#include "recording/file_paths.h"
#include "recording/recording_sidecar.h"
#include "review/beat_view.h"
#include "review/carry_change.h"
#include "review/duplicate_row.h"

namespace tracemark {

namespace {

const char* const kInstruction = "左ボタンpeakR変更、右＝次へ、早右＝前へ";
const char* const kTableFull = "peakRの行が一杯(200行)のため追加できません。";
const char* const kKeyLine =
    "キー：→次へ ←前へ ↓↑誘導 Home/End先頭/末尾 Tab/Shift+Tab要確認 u取消 Uやり直し Esc終了";
// Lead 1's pages also name the beat view and the carrying of a lead-1 change, in the same 100 columns.
const char* const kLeadOneKeyLine =
    "→次へ ←前へ ↓↑誘導 Home/End先頭/末尾 Tab/Shift+Tab要確認 u取消 Uやり直し b拍 p全誘導へ Esc終了";
const char* const kCarryOnLeadOne = "pは誘導1のページか拍の表示(b)で使えます。";
const char* const kNoDoubtfulAhead = "この先に要確認ページはありません。";
const char* const kNoDoubtfulBehind = "この前に要確認ページはありません。";
const char* const kNothingToUndo = "取り消せる変更はありません。";
const char* const kNothingToRedo = "やり直せる変更はありません。";
const char* const kUndone = "変更を1つ取り消しました。";
const char* const kRedone = "変更を1つやり直しました。";
const char* const kFindingsLead = "要確認: ";
const char* const kFindingsBetween = "／";
const char* const kNoneLeft = "要確認の印はもうありません。";

constexpr float kTraceLift = 0.05f;  // the page's trace sits this much higher than the main chart's
constexpr int16_t kMarkTop = 50, kMarkBottom = 250;
// Longer than the drawn marks, which end at kMarkBottom, so the line of a fresh press reaches
// lower than the marks already there.
constexpr int16_t kPressLineBottom = 350;
// Serves both as the "nothing found yet" distance of applyLeftPress and as the starting minimum of
// sortLeadMarks.
constexpr float kNoMarkDistance = 999999.0f;

/// The page's samples; positions past the end of the recording are 0.
void fillPage(const RecordingStore& store, const CorrectionPage& page,
              std::array<float, kPageSamples>& values) {
    // Sample i of the page is windowStart + i, so a page at windowStart 1500 shows samples 1501 to
    // 1500 + kPageSamples; past sampleCount it reads 0 instead of reading the store.
    for (int i = 1; i <= kPageSamples; ++i) {
        int sample = page.windowStart + i;
        values[i - 1] = sample <= store.sampleCount ? store.wave(sample, page.lead) : 0.0f;
    }
}

/// Scales the page by its own largest amplitude. A page of zeros has no scale
/// of its own: it keeps the previous one, which puts it on the zero line and
/// leaves the main chart's next redraw a finite scale.
void scalePage(ChartState& chart, const std::array<float, kPageSamples>& values) {
    // Because fabs is taken, ampMax ends at 0 or more; on an all-zero page it is 0, and the
    // division below gives a non-finite yPerUnit that isfinite rejects.
    float ampMax = -9999.0f;
    for (float value : values) ampMax = std::fmax(ampMax, std::fabs(value));
    chart.ampMax = ampMax;
    // The chart's width spread over the page's samples; markColumn uses the same value to place
    // marks.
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

/// A short vertical bar, width columns wide, from a time's column of the page, if the page shows it.
void underColumn(ChartWindow& window, const ChartState& chart, const CorrectionPage& page, float timeMs,
                 int16_t top, int16_t bottom, int16_t width) {
    // With width 2 the columns x and x + 1 are both drawn.
    if (std::optional<int16_t> column = markColumn(timeMs, page.windowStart, chart.xPerSampleWin))
        for (int16_t x = *column; x < *column + width; ++x) LINE(window, x, top, x, bottom);
}

/// The ticks of the beats and the markers of the findings, under the trace.
void drawFindings(const DoubtfulReview& review, const ChartState& chart, ChartWindow& window,
                  const CorrectionPage& page, const std::vector<PageFinding>& findings) {
    window.setColorRgb(kBeatTickGrey);
    for (int32_t b = 1; b <= review.beatCount(); ++b)
        underColumn(window, chart, page, review.beatTime(b), kTickTop, kTickBottom, 1);
    window.setColorRgb(kMarkerOrange);
    // Two columns wide, so that a marker stands out from the ticks.
    for (const PageFinding& finding : findings)
        underColumn(window, chart, page, finding.timeMs, kMarkerTop, kMarkerBottom, 2);
}

/// Clears the window and shows the page; false when the page's lead is past
/// the last lead, which ends the command.
bool showPage(RecordingStore& store, ChartState& chart, ChartWindow& window, const CorrectionPage& page,
              bool tableFull) {
    // The window is cleared before the lead check, so the command also ends with a cleared window
    // when it pages past the last lead.
    window.clearScreen();
    if (page.lead > store.leadCount) return false;
    // Left set after the command returns, as the header promises.
    chart.windowStart = page.windowStart;
    window.writeLine(pageHeader(page));
    drawPageTrace(store, chart, window, page);
    drawPageMarks(store, chart, window, page);
    say(window, kInstruction);
    // tableFull is true only on the pass right after a refused press, because the loop clears it
    // once the page is shown.
    if (tableFull) say(window, kTableFull);
    window.useCrossHairCursor();
    return true;
}

/// The status line with the lead's name (from the recording's sidecar, cut to 12 columns) after its
/// number, when the sidecar names it.
std::string withLeadName(std::string line, const RecordingStore& store, int32_t lead) {
    // The labels are read from the recording's sidecar each time the status line is drawn. A lead
    // outside the labels, or one with an empty label, keeps the line as it is.
    const std::vector<std::string> labels = leadLabelsBeside(waveFileOnHost(store));
    if (lead < 1 || lead > static_cast<int32_t>(labels.size()) ||
        labels[static_cast<std::size_t>(lead - 1)].empty())
        return line;
    // The name goes in front of the two spaces that precede the page count, so it follows the
    // "lead n/m" part. Without that text in the line, nothing is added.
    const std::size_t at = line.find("  ページ");
    if (at == std::string::npos) return line;
    std::string name(1, ' ');
    name += prefixFittingColumns(labels[static_cast<std::size_t>(lead - 1)], 12);
    return line.substr(0, at) + name + line.substr(at);
}

/// The findings under the trace, and the finding, notes, status and key lines
/// in the last text rows.
void showStatus(const RecordingStore& store, const ChartState& chart, ChartWindow& window,
                const CorrectionPage& page, int32_t pageIndex, const std::string& note) {
    // Built fresh from the store, so the findings and the counts below already reflect the latest
    // change.
    const DoubtfulReview review = reviewMarks(store);
    const std::vector<int32_t> stops = review.doubtfulPages(store.recordSeconds);
    const std::vector<PageFinding> findings =
        review.pageFindings(page.lead, page.windowStart, store.recordSeconds);
    drawFindings(review, chart, window, page, findings);
    int ahead = 0;
    // Each stop with a greater index than this page adds one, since the comparison counts as 0 or
    // 1.
    for (int32_t stop : stops) ahead += stop > pageIndex;
    // A table without beats has nothing to review yet, so nothing is "left" either.
    if (review.beatCount() > 0 || !stops.empty())
        if (std::string line = correctionFindingLine(findings, !stops.empty()); !line.empty())
            window.writeLineAtRow(kFindingRow, line);
    // A note is shown only on the pass after the key that set it.
    if (!note.empty()) window.writeLineAtRow(kNoteRow, " " + note);
    window.writeLineAtRow(
        kStatusRow, withLeadName(correctionStatusLine(page, store.leadCount, store.recordSeconds, ahead,
                                                      static_cast<int>(stops.size()), store.peakRUnsaved),
                                 store, page.lead));
    window.writeLineAtRow(kKeyRow, correctionKeyLine(page.lead));
}

/// The next (forward) or previous Tab stop from pageIndex.
std::optional<int32_t> doubtfulStop(const RecordingStore& store, int32_t pageIndex, bool forward) {
    // The review is rebuilt here too, so Tab after a change goes by the table as it is now.
    const std::vector<int32_t> stops = reviewMarks(store).doubtfulPages(store.recordSeconds);
    if (forward) {
        for (int32_t stop : stops)
            if (stop > pageIndex) return stop;
    } else {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (*it < pageIndex) return *it;
    }
    return std::nullopt;
}

PressOutcome pressLeft(RecordingStore& store, ChartWindow& window, const CorrectionPage& page, int column) {
    // Seen until the page is drawn again.
    window.setColorRgb(kMarkRed);
    auto x = static_cast<int16_t>(column);
    // Drawn at the pressed column before the table changes, as immediate feedback.
    LINE(window, x, kMarkTop, x, kPressLineBottom);
    // The column becomes a time at 0.6 columns per msec, e.g. column 300 on a page at windowStart
    // 1500 gives 2000.0.
    return applyLeftPress(store.peakR, store.peakRowCount, page.lead, markAtColumn(page.windowStart, column));
}

}  // namespace

std::string pageHeader(const CorrectionPage& page) {
    // For example, windowStart 1500 gives 1.5 for the first second.
    float firstSecond = static_cast<float>(page.windowStart) / 1000.0f;
    float lastSecond = static_cast<float>(pageLastMs(page.windowStart)) / 1000.0f;
    char line[128];
    std::snprintf(line, sizeof line, "誘導%3dの%5.1f-%5.1fsecを解析します。", static_cast<int>(page.lead),
                  static_cast<double>(firstSecond), static_cast<double>(lastSecond));
    return line;
}

float markAtColumn(int32_t windowStart, int column) {
    return static_cast<float>(windowStart) + static_cast<float>(column) / 0.6f;
}

std::optional<int16_t> markColumn(float mark, int32_t windowStart, float xPerSampleWin) {
    // The negated test also rejects NaN. The accepted range windowStart + 1 .. windowStart +
    // kPageSamples is the sample range fillPage shows, so an empty row (0) is never on a page with
    // windowStart 0 or more.
    if (!(mark >= static_cast<float>(windowStart + 1) &&
          mark <= static_cast<float>(windowStart + kPageSamples)))
        return std::nullopt;
    // The mark is cut to a whole msec before its offset is scaled, and the column is cut again,
    // not rounded.
    int32_t offset = static_cast<int32_t>(mark) - windowStart;
    float scaled = static_cast<float>(offset) * xPerSampleWin * 1000.0f;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

PressOutcome applyLeftPress(PeakTable& peakR, int32_t& peakRowCount, int32_t lead, float mark) {
    // Precondition: peakRowCount never exceeds the table's 200 rows.
    assert(peakRowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    // The press opens row n for the new mark; with the table full there is no
    // row n, and only a removal can follow.
    const int32_t n = peakRowCount + 1;
    const bool roomForRow = n <= kMaxPeakRows;
    // The candidate is written into row n before the search, and the search only covers rows
    // 1..n-1, so it can never be its own nearest mark.
    if (roomForRow) peakR(n, lead) = mark;

    float distance = kNoMarkDistance;
    int32_t nearest = 0;
    // With the table full, n - 1 is 200, so every row is searched.
    for (int32_t i = 1; i <= n - 1; ++i) {
        if (peakR(i, lead) == 0.0f) continue;
        float d = std::fabs(peakR(i, lead) - mark);
        if (d <= distance) {  // <=: of two marks equally near, the later row's
            nearest = i;
            distance = d;
        }
    }

    PressOutcome outcome;
    // For example, lead marks at 1000 and 1060 and a press at 1030: both are 30 msec away, the
    // later row's wins, and it is cleared. peakRowCount stays the same, and the emptied row is
    // moved to the end by the sort.
    if (distance <= kRemovalRadiusMs) {
        peakR(nearest, lead) = 0.0f;
        // The temporary candidate in row n is taken back so that no stray mark remains past
        // peakRowCount.
        if (roomForRow) peakR(n, lead) = 0.0f;
        outcome = PressOutcome::Removed;
    } else if (!roomForRow) {
        // Returns before the sort: a refused add leaves the table exactly as it was.
        return PressOutcome::TableFull;
    } else {
        // The new row counts for every lead, since peakRowCount is shared by the whole table.
        peakRowCount = n;
        outcome = PressOutcome::Added;
    }
    // Only this lead's rows are reordered; the other leads keep their rows.
    sortLeadMarks(peakR, peakRowCount, lead);
    return outcome;
}

void sortLeadMarks(PeakTable& peakR, int32_t rowCount, int32_t lead) {
    assert(rowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    // This is a selection sort on a copy. Each pass j takes the smallest non-zero value still in
    // the copy, and the strict < keeps the earlier row's value first among equals. For example,
    // [0, 30, 10] becomes [10, 30, 0].
    std::array<float, kMaxPeakRows> sortList{};
    for (int32_t j = 1; j <= rowCount; ++j) sortList[j - 1] = peakR(j, lead);
    for (int32_t j = 1; j <= rowCount; ++j) {
        // The row is cleared first, so once no non-zero value is left, the remaining rows end as
        // 0.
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

int32_t movedPageIndex(ChartKey key, int32_t pageIndex, int32_t recordSeconds) {
    // There are two pages per second, because pages are 500 msec apart. For example, with
    // recordSeconds 10 there are 20 pages per lead; from pageIndex 47, leadFirst is 40, Down gives
    // 60, Up 20, Home 40 and End 59.
    const int32_t pagesPerLead = 2 * recordSeconds;
    const int32_t leadFirst = pageIndex - pageIndex % pagesPerLead;
    switch (key) {
        case ChartKey::Right:
        case ChartKey::PageDown:
        case ChartKey::Space:
            return pageIndex + 1;
        case ChartKey::Left:
        case ChartKey::PageUp:
            // Stays on page 0 instead of going below it.
            return pageIndex > 0 ? pageIndex - 1 : 0;
        case ChartKey::Down:
            return leadFirst + pagesPerLead;
        case ChartKey::Up:
            // On lead 1, leadFirst is 0, so Up stays on its first page.
            return leadFirst > 0 ? leadFirst - pagesPerLead : 0;
        case ChartKey::Home:
            return leadFirst;
        case ChartKey::End:
            return leadFirst + pagesPerLead - 1;
        default:
            return pageIndex;
    }
}

std::string correctionStatusLine(const CorrectionPage& page, int32_t leadCount, int32_t recordSeconds,
                                 int doubtfulAhead, int doubtfulTotal, bool unsaved) {
    char line[256];
    // The page within the lead is counted from 1, from the page's start divided by the page step.
    std::snprintf(line, sizeof line, " 誘導%3d/%d  ページ%3d/%d  要確認ページ 残り%d/全%d  %s",
                  static_cast<int>(page.lead), static_cast<int>(leadCount),
                  static_cast<int>(page.windowStart / kPageStep + 1), static_cast<int>(2 * recordSeconds),
                  doubtfulAhead, doubtfulTotal, unsaved ? "未保存の変更あり" : "未保存の変更なし");
    return line;
}

std::string correctionKeyLine() { return std::string(" ") + kKeyLine; }

std::string correctionKeyLine(int32_t lead) {
    return lead == 1 ? std::string(" ") + kLeadOneKeyLine : correctionKeyLine();
}

std::string correctionFindingLine(const std::vector<PageFinding>& findings, bool anyDoubtfulPage) {
    // When no doubtful page is left, this message wins even if findings were passed.
    if (!anyDoubtfulPage) return std::string(" ") + kNoneLeft;
    if (findings.empty()) return "";
    std::string line = std::string(" ") + kFindingsLead;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (i > 0) line += kFindingsBetween;
        line += findingText(findings[i]);
    }
    return line;
}

void correctionCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart) {
    // {1, 0} is lead 1 with windowStart 0, the first page of the recording.
    correctionCommand(store, chartState, chart, {1, 0});
}

void correctionCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart,
                       CorrectionPage start) {
    const int32_t pagesPerLead = 2 * store.recordSeconds;
    // A lead count of 0 still gives lead 1. The page is cut down to a page start and kept within
    // the lead's pages.
    const int32_t lead = std::clamp(start.lead, 1, std::max(store.leadCount, 1));
    const int32_t pageInLead = std::clamp(start.windowStart / kPageStep, 0, pagesPerLead - 1);
    // Pages are numbered lead after lead, e.g. lead 3, page 4 with 20 pages per lead gives 44.
    int32_t pageIndex = (lead - 1) * pagesPerLead + pageInLead;
    CorrectionPage page = selectPage(pageIndex, store.recordSeconds);
    // History lives only as long as the command; undo cannot reach changes from an earlier run.
    MarkHistory history;
    bool tableFull = false;
    std::string note;
    while (showPage(store, chartState, chart, page, tableFull)) {
        showStatus(store, chartState, chart, page, pageIndex, note);
        // Cleared right after being shown, so a message appears on one pass only.
        tableFull = false;
        note.clear();
        MouseEvent event = chart.waitOnMouseOrKey(kCorrectionEvents);
        switch (event.event) {
            case kWindowClosedEvent:
                throw InputEnded{InputEnded::Source::ChartWindow};
            case kRightDoubleClick:
                // The double-click's first press has already gone one page forward.
                pageIndex -= 2;
                // For example, from page 5 the first press goes to 6, and the double-click then
                // lands on 4.
                break;
            case kRightPress:
                ++pageIndex;
                break;
            case kLeftPress: {
                // The lead's column is captured before the press and committed after it. A refused
                // press changed nothing, so it makes no history step and does not set
                // peakRUnsaved.
                MarkChange change = MarkHistory::begin(store, page.lead, pageIndex);
                PressOutcome outcome = pressLeft(store, chart, page, event.x);
                tableFull = outcome == PressOutcome::TableFull;
                if (!tableFull) {
                    store.peakRUnsaved = true;
                    history.commit(std::move(change), store);
                }
                break;
            }
            case kKeyEvent:
                switch (event.key) {
                    case ChartKey::Escape:
                        chart.clearScreen();
                        return;
                    case ChartKey::LowerU:
                    case ChartKey::CtrlZ:
                        if (std::optional<int32_t> at = history.undo(store)) {
                            // Undo and redo go to the page of the change they acted on.
                            pageIndex = *at;
                            note = kUndone;
                        } else {
                            note = kNothingToUndo;
                        }
                        break;
                    case ChartKey::UpperU:
                    case ChartKey::CtrlY:
                        if (std::optional<int32_t> at = history.redo(store)) {
                            pageIndex = *at;
                            note = kRedone;
                        } else {
                            note = kNothingToRedo;
                        }
                        break;
                    case ChartKey::LowerD:
                        note = removeDuplicateOnPage(store, history, page, pageIndex);
                        break;
                    case ChartKey::Tab:
                    case ChartKey::ShiftTab: {
                        const bool forward = event.key == ChartKey::Tab;
                        if (std::optional<int32_t> stop = doubtfulStop(store, pageIndex, forward))
                            pageIndex = *stop;
                        else
                            note = forward ? kNoDoubtfulAhead : kNoDoubtfulBehind;
                        break;
                    }
                    case ChartKey::LetterB:
                        // The beat nearest the page's middle, every lead at once.
                        pageIndex = beatViewCommand(store, chart, history, pageMiddleMs(page.windowStart),
                                                    pageIndex, note);
                        break;
                    case ChartKey::LetterP:
                        // Carrying is only offered from lead 1's pages; other leads get a note
                        // instead.
                        note = page.lead == 1 ? carryLatestLeadOneChange(store, history, pageIndex)
                                              : kCarryOnLeadOne;
                        break;
                    default:
                        // Keys that do not move the page return pageIndex unchanged from
                        // movedPageIndex.
                        pageIndex = movedPageIndex(event.key, pageIndex, store.recordSeconds);
                        break;
                }
                break;
            default:  // no awaited event: the same page again
                break;
        }
        // An index past the last lead gives a page whose lead exceeds leadCount, and showPage then
        // ends the loop.
        page = selectPage(pageIndex, store.recordSeconds);
    }
}

}  // namespace tracemark
