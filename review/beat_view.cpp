// The beat view. Sections: the geometry; what a beat holds; lines; drawing;
// the command.

#include "review/beat_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "chart/orientation.h"
#include "chart/plot.h"
#include "chart/waveform_chart.h"
#include "review/carry_change.h"
#include "review/correction.h"

namespace tracemark {

// ---------------------------------------------------------------- geometry

float beatViewTimeAt(float beatMs, int column) { return beatMs + static_cast<float>(column - kBeatColumn); }

// The difference is rounded to whole msec before the range test, so a mark 299.4 msec after the
// beat still gets a column and one 299.6 msec after does not. The accepted offsets run from
// kBeatViewLeft - kBeatColumn (-300) to kBeatViewRight - kBeatColumn (+299). For example, beat
// 1000 and time 1250.4 give offset 250 and column 650. The negated test also turns a NaN
// difference into nullopt.
std::optional<int> beatViewColumnOf(float beatMs, float timeMs) {
    const double offset = std::round(static_cast<double>(timeMs) - static_cast<double>(beatMs));
    if (!(offset >= kBeatViewLeft - kBeatColumn && offset <= kBeatViewRight - kBeatColumn))
        return std::nullopt;
    return kBeatColumn + static_cast<int>(offset);
}

namespace {

// 400 rows shared by all bands; bandEdge and beatViewLeadAt both divide by this count, so the two
// stay consistent.
constexpr int kBandRows = kBeatViewBottom - kBeatViewTop;

/// The edge of part i of n equal parts of the band rows, rounded up, so that the
/// part holding a row is found by one division (see beatViewLeadAt).
int bandEdge(int32_t i, int32_t n) { return kBeatViewTop + (i * kBandRows + n - 1) / n; }

}  // namespace

// Lead k spans edge k-1 up to edge k. With 3 leads the edges are 40, 174, 307 and 440, so the
// bands are 134, 133 and 133 rows high. Adjacent bands share an edge value and never overlap,
// because bottom is excluded.
BeatBand beatBand(int32_t lead, int32_t leadCount) {
    return {bandEdge(lead - 1, leadCount), bandEdge(lead, leadCount)};
}

// Rejecting leadCount below 1 keeps the formula from returning lead 1 when there are no leads.
// With 3 leads, row 173 gives 133*3/400 = 0, which is lead 1. Row 174 gives 134*3/400 = 1, which
// is lead 2. These match the band edges from beatBand.
std::optional<int32_t> beatViewLeadAt(int y, int32_t leadCount) {
    if (leadCount < 1 || y < kBeatViewTop || y >= kBeatViewBottom) return std::nullopt;
    // Row k of rows split at edges ceil(i * rows / n) lies in part floor(k * n / rows).
    return (y - kBeatViewTop) * leadCount / kBandRows + 1;
}

// x is tested against the trace columns 100..699 inclusive before the row is mapped, so presses on
// the lead numbers or on the note column do nothing. The time is the column's time unrounded, so a
// fractional beat time carries into the press time.
std::optional<BeatPress> beatViewPress(float beatMs, int32_t leadCount, int x, int y) {
    if (x < kBeatViewLeft || x > kBeatViewRight) return std::nullopt;
    const std::optional<int32_t> lead = beatViewLeadAt(y, leadCount);
    if (!lead) return std::nullopt;
    return BeatPress{*lead, beatViewTimeAt(beatMs, x)};
}

// ---------------------------------------------------------------- what a beat holds

int32_t nearestBeatTo(const DoubtfulReview& review, float timeMs) {
    // best stays 0 until the first beat is seen, which makes the result 0 when beatCount is 0. The
    // strict < keeps the earlier of two beats at the same distance.
    int32_t best = 0;
    float bestDistance = 0;
    for (int32_t b = 1; b <= review.beatCount(); ++b) {
        const float d = std::fabs(review.beatTime(b) - timeMs);
        if (best == 0 || d < bestDistance) {
            best = b;
            bestDistance = d;
        }
    }
    return best;
}

// The bounds test comes first so that review.lead is only asked for an existing lead. Among the
// lead's marks paired with beat b, the one with the smallest |delayMs| wins. On a tie the first in
// the lead's mark list is kept.
const MarkReview* beatMarkOf(const DoubtfulReview& review, int32_t lead, int32_t b) {
    if (lead < 1 || lead > review.leadCount() || b < 1 || b > review.beatCount()) return nullptr;
    const MarkReview* best = nullptr;
    for (const MarkReview& mark : review.lead(lead).marks)
        if (mark.beat == b && (!best || std::fabs(mark.delayMs) < std::fabs(best->delayMs))) best = &mark;
    return best;
}

// Two kinds of doubt are checked on each lead: the beat missing that lead's mark
// (review.beatDoubtful), or a doubtful mark paired with the beat. The first hit on any lead ends
// the search.
bool beatDoubtful(const DoubtfulReview& review, int32_t b) {
    for (int32_t lead = 1; lead <= review.leadCount(); ++lead) {
        if (review.beatDoubtful(lead, b)) return true;
        for (const MarkReview& mark : review.lead(lead).marks)
            if (mark.beat == b && mark.doubtful()) return true;
    }
    return false;
}

// The search starts one beat past b, so b itself is never returned. It stops at beat 1 or at
// beatCount; 0 means none, and callers take 0 as the "no more" case.
int32_t nextDoubtfulBeat(const DoubtfulReview& review, int32_t b, bool forward) {
    for (int32_t k = forward ? b + 1 : b - 1; k >= 1 && k <= review.beatCount(); k += forward ? 1 : -1)
        if (beatDoubtful(review, k)) return k;
    return 0;
}

// A missing mark outranks any reason. A mark that is absent or not doubtful gives no note, which
// drawBand takes as its cue to show the delay instead.
std::string beatBandNote(const MarkReview* mark, bool noMark) {
    if (noMark) return "印なし";
    if (!mark || !mark->doubtful()) return "";
    char text[64] = "";
    const uint32_t r = mark->reasons;
    // The first reason in the order the pages name them; "他" when there are more.
    if (r & kSmallAmplitude)
        std::snprintf(text, sizeof text, "小さい");
    else if (r & kShortInterval)
        std::snprintf(text, sizeof text, "短 %.2f倍", static_cast<double>(mark->intervalRatio));
    else if (r & kLongInterval)
        std::snprintf(text, sizeof text, "長 %.2f倍", static_cast<double>(mark->intervalRatio));
    else if (r & kDelayOutlier)
        std::snprintf(text, sizeof text, "遅れ%+.0f", static_cast<double>(mark->delayMs));
    else if (r & kSharedBeat)
        std::snprintf(text, sizeof text, "2つ");
    else if (r & kNoBeatNear)
        std::snprintf(text, sizeof text, "拍外");
    // If reasons holds only bits that none of the tests above name, text stays empty here.
    std::string note = text;
    // r & (r - 1) clears the lowest set bit, so it is non-zero exactly when two or more reasons
    // are set. For example, r = 0b101 leaves 0b100, and the note gets the suffix.
    if ((r & (r - 1)) != 0) note += "他";
    return note;
}

// ---------------------------------------------------------------- lines

namespace {

// The keys listed here are the ones beatViewCommand's switch handles.
const char* const kKeyLine =
    "←→拍 Tab/Shift+Tab要確認の拍 左=印を置く 右=印を消す p全誘導へ u取消 Uやり直し b/Esc戻る";
const char* const kNoBeats = "誘導1にpeakRがないため、拍ごとに表示できません。";
const char* const kFirstBeat = "最初の拍です。";
const char* const kLastBeat = "最後の拍です。";
const char* const kNoDoubtfulAhead = "この先に要確認の拍はありません。";
const char* const kNoDoubtfulBehind = "この前に要確認の拍はありません。";
const char* const kOutsideRecording = "記録の外には印を置けません。";
const char* const kTableFull = "peakRの行が一杯(200行)のため追加できません。";
const char* const kNothingToUndo = "取り消せる変更はありません。";
const char* const kNothingToRedo = "やり直せる変更はありません。";
const char* const kUndone = "変更を1つ取り消しました。";
const char* const kRedone = "変更を1つやり直しました。";

}  // namespace

// The time is shown in seconds with three decimals, for example 12345 msec becomes 12.345. The
// file name is appended after formatting, so a long name is not cut by the 256-byte buffer.
std::string beatViewHeader(int32_t beat, int32_t beatCount, float beatMs, const std::string& fileName) {
    char line[256];
    std::snprintf(line, sizeof line, " 拍 %d/%d  %.3f秒  ", static_cast<int>(beat),
                  static_cast<int>(beatCount), static_cast<double>(beatMs) / 1000.0);
    return line + fileName;
}

// The note and its two-space separator are added only when note is non-empty, so the line carries
// no trailing spaces otherwise.
std::string beatViewStatusLine(int doubtfulBeatsAhead, int doubtfulBeats, int doubtfulPages, bool unsaved,
                               const std::string& note) {
    char line[256];
    std::snprintf(line, sizeof line, " 要確認の拍 残り%d/全%d  要確認ページ 全%d  %s", doubtfulBeatsAhead,
                  doubtfulBeats, doubtfulPages, unsaved ? "未保存の変更あり" : "未保存の変更なし");
    return note.empty() ? line : line + ("  " + note);
}

std::string beatViewKeyLine() { return std::string(" ") + kKeyLine; }

// ---------------------------------------------------------------- drawing

namespace {

// Colours are 0xRRGGBB values, as setColorRgb takes them.
constexpr int32_t kTextWhite = 0xFFFFFF;
constexpr int32_t kBandLineGrey = 0x303030;
// textWidth counts in half-width columns of this many pixels, so centring and right-aligning text
// depend on this matching the window's font.
constexpr int kHalfCharWidth = kTextLineHeight / 2;  // pixels of a half-width character
constexpr int kLeadNumberRight = kBeatViewLeft - 8;  // the lead numbers end here
constexpr int kAxisLabelTop = kTextLineHeight;       // the axis labels' text row, over the ticks
constexpr int kTickLength = 8;

// Narrows the int coordinates to the int16_t that LINE takes; every caller passes logical canvas
// coordinates, which fit.
void line(ChartWindow& chart, int x1, int y1, int x2, int y2) {
    LINE(chart, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
         static_cast<int16_t>(y2));
}

/// The width in pixels the window's font gives text: half-width ASCII, full-width the rest.
int textWidth(const std::string& text) {
    // Bytes are read as UTF-8. ASCII counts 1 column, a lead byte of a multi-byte character counts
    // 2, and continuation bytes (10xxxxxx) count 0. For example, "遅れ+35" is 2*2 + 3 = 7 columns.
    int columns = 0;
    for (unsigned char c : text)
        if (c < 0x80)
            ++columns;
        else if ((c & 0xC0) != 0x80)  // the first byte of a multi-byte character
            columns += 2;
    return columns * kHalfCharWidth;
}

// Ticks fall at columns 100, 200 … 600; 700 exceeds kBeatViewRight, which ends the loop. Their
// labels run -300 … +200, with the beat's column written as "0" instead of "+0". Each label is
// centred on its tick by half its textWidth, and the ticks stop one row above the first band.
void drawAxis(ChartWindow& chart) {
    chart.setColorRgb(kBeatTickGrey);
    for (int column = kBeatViewLeft; column <= kBeatViewRight; column += kBeatAxisStepMs) {
        line(chart, column, kBeatViewTop - kTickLength, column, kBeatViewTop - 1);
        char label[16];
        std::snprintf(label, sizeof label, "%+d", column - kBeatColumn);
        const std::string text = column == kBeatColumn ? "0" : label;
        chart.drawText(column - textWidth(text) / 2, kAxisLabelTop, text);
    }
    chart.drawText(kBeatNoteColumn + 4, kAxisLabelTop, "msec");
    // The beat's column through every band, under the traces.
    line(chart, kBeatColumn, kBeatViewTop, kBeatColumn, kBeatViewBottom - 1);
}

/// The lead's trace over the band, scaled to the band by its largest value in
/// the window; samples outside the recording count as 0.
void drawTrace(ChartWindow& chart, const RecordingStore& store, int32_t lead, float beatMs,
               const BeatBand& band) {
    // The rounded msec time is used directly as the sample index into store.wave. Times outside
    // 1..sampleCount read as 0, so near either end of the recording the trace goes flat instead of
    // reading out of range. The largest absolute value in the window sets the scale.
    std::array<float, kBeatViewRight - kBeatViewLeft + 1> values{};
    float largest = 0;
    for (int column = kBeatViewLeft; column <= kBeatViewRight; ++column) {
        const double t = std::round(static_cast<double>(beatViewTimeAt(beatMs, column)));
        const float value = t >= 1 && t <= store.sampleCount ? store.wave(static_cast<int>(t), lead) : 0.0f;
        values[static_cast<std::size_t>(column - kBeatViewLeft)] = value;
        largest = std::fmax(largest, std::fabs(value));
    }
    // With a band of rows 40..173 (height 134), half is 66.5 and middle is 106.5. So +largest
    // lands on row 40 and -largest on row 173, and the clamp only catches rounding at the edges.
    // An all-zero window (largest 0) draws a flat line through the middle.
    const float half = static_cast<float>(band.height() - 1) / 2.0f;
    const float middle = static_cast<float>(band.top) + half;
    chart.setColorRgb(kTraceBlue);
    for (int column = kBeatViewLeft; column <= kBeatViewRight; ++column) {
        const float value = values[static_cast<std::size_t>(column - kBeatViewLeft)];
        const float y = largest > 0 ? middle - value / largest * half : middle;
        const auto row =
            static_cast<int16_t>(std::clamp(static_cast<int>(std::lround(y)), band.top, band.bottom - 1));
        // moveTo on the first column starts the polyline there; the first lineTo is then a
        // zero-length segment and every later one joins consecutive columns.
        if (column == kBeatViewLeft) chart.moveTo(static_cast<int16_t>(column), row);
        chart.lineTo(static_cast<int16_t>(column), row);
    }
}

/// Every mark of the lead in the window, red, or in the doubtful colour.
void drawMarks(ChartWindow& chart, const DoubtfulReview& review, int32_t lead, float beatMs,
               const BeatBand& band) {
    // Bands taller than 4 rows get a one-row gap above and below each mark line, so marks of
    // adjacent bands do not touch. Thinner bands use their full height.
    const int top = band.top + (band.height() > 4 ? 1 : 0),
              bottom = band.bottom - (band.height() > 4 ? 2 : 1);
    for (const MarkReview& mark : review.lead(lead).marks)
        if (std::optional<int> column = beatViewColumnOf(beatMs, mark.timeMs)) {
            chart.setColorRgb(mark.doubtful() ? kMarkerOrange : kMarkRed);
            line(chart, *column, top, *column, bottom);
        }
}

// The orange column for a missing mark is drawn before the trace, so the trace stays visible over
// it. The grey separator is drawn only above lead 2 and later leads, because lead 1's top is the
// axis.
void drawBand(ChartWindow& chart, const RecordingStore& store, const DoubtfulReview& review, int32_t lead,
              int32_t b) {
    const float beatMs = review.beatTime(b);
    const BeatBand band = beatBand(lead, store.leadCount);
    if (lead > 1) {
        chart.setColorRgb(kBandLineGrey);
        line(chart, kBeatViewLeft, band.top, kBeatViewRight, band.top);
    }
    const bool noMark = review.beatDoubtful(lead, b);
    if (noMark) {
        // Where the lead's mark is missing: the beat's column in the doubtful colour.
        chart.setColorRgb(kMarkerOrange);
        line(chart, kBeatColumn, band.top, kBeatColumn, band.bottom - 1);
    }
    drawTrace(chart, store, lead, beatMs, band);
    drawMarks(chart, review, lead, beatMs, band);

    // Centres a text line on the band's middle row, for both the lead number and the note.
    const int textTop = band.middle() - kTextLineHeight / 2;
    const std::string number = std::to_string(lead);
    chart.setColorRgb(kTextWhite);
    // The lead number is right-aligned to end at kLeadNumberRight, whatever its digit count.
    chart.drawText(kLeadNumberRight - textWidth(number), textTop, number);
    const MarkReview* mark = beatMarkOf(review, lead, b);
    std::string note = beatBandNote(mark, noMark);
    // A reason note (or "no mark") is shown in orange. Otherwise, a lead after lead 1 that has a
    // mark shows its delay in grey, for example delayMs 35.4 shows as "+35". Lead 1 without a
    // reason shows nothing.
    if (!note.empty()) {
        chart.setColorRgb(kMarkerOrange);
    } else if (mark && lead > 1) {
        char delay[32];
        std::snprintf(delay, sizeof delay, "%+.0f", static_cast<double>(mark->delayMs));
        note = delay;
        chart.setColorRgb(kBeatTickGrey);
    }
    if (!note.empty()) chart.drawText(kBeatNoteColumn + 4, textTop, note);
}

}  // namespace

// Only leads that both store and review know get a band. The doubtful count is recomputed over
// every beat on each draw, so it follows every change made in the view.
void drawBeatView(const RecordingStore& store, const DoubtfulReview& review, int32_t b, ChartWindow& chart,
                  const std::string& note) {
    chart.clearScreen();
    drawAxis(chart);
    for (int32_t lead = 1; lead <= store.leadCount && lead <= review.leadCount(); ++lead)
        drawBand(chart, store, review, lead, b);
    int ahead = 0, doubtfulBeats = 0;
    for (int32_t k = 1; k <= review.beatCount(); ++k)
        if (beatDoubtful(review, k)) {
            ++doubtfulBeats;
            // Counts only doubtful beats after b, which is what the status line calls the
            // remaining ones.
            ahead += k > b;
        }
    // The number of doubtful pages comes from the review over the whole recording, not just the
    // beats.
    const auto pages = static_cast<int>(review.doubtfulPages(store.recordSeconds).size());
    chart.writeLineAtRow(0,
                         beatViewHeader(b, review.beatCount(), review.beatTime(b), recordingFileName(store)));
    chart.writeLineAtRow(kBeatStatusRow,
                         beatViewStatusLine(ahead, doubtfulBeats, pages, store.peakRUnsaved, note));
    chart.writeLineAtRow(kBeatKeyRow, beatViewKeyLine());
}

// ---------------------------------------------------------------- the command

int32_t leadOnePageFor(float beatMs, int32_t fromPageIndex, int32_t recordSeconds) {
    // fromPageIndex is kept only when it lies within lead 1's block of pages (0..pages-1) and its
    // window spans the beat. Otherwise gapPage picks the page from a gap covering just the beat
    // time.
    const int32_t pages = pagesPerLead(recordSeconds);
    if (fromPageIndex >= 0 && fromPageIndex < pages) {
        const int32_t windowStart = fromPageIndex * kPageStep;
        if (beatMs >= static_cast<float>(pageFirstMs(windowStart)) &&
            beatMs <= static_cast<float>(pageLastMs(windowStart)))
            return fromPageIndex;
    }
    return gapPage(GapReview{beatMs, beatMs, kNotDoubtful, 0.0f}, recordSeconds);
}

namespace {

/// The page index of the first page of lead that shows timeMs (its first or
/// last page for a time no page shows).
int32_t pageShowing(int32_t lead, float timeMs, int32_t recordSeconds) {
    // A negative result from firstPageShowing means no page shows the time. Times before 1 msec
    // then go to the first page and all others to the last. The lead's block of pagesPerLead pages
    // is then skipped: for example, lead 3 with 10 pages per lead and page 4 gives index 24.
    int32_t page = firstPageShowing(timeMs, recordSeconds);
    if (page < 0) page = timeMs < 1.0f ? 0 : pagesPerLead(recordSeconds) - 1;
    return (lead - 1) * pagesPerLead(recordSeconds) + page;
}

/// Where the mark a change touched lies once the change is taken back (undo)
/// or made again; nullopt when the change is not one mark added, removed or moved.
std::optional<float> markTimeAfter(const MarkChange& change, bool undo) {
    // For Added and Removed, the single time that differs is where the mark appears or disappears,
    // so it serves in both directions. For Moved, undo puts the mark back at fromMs and redo at
    // timeMs.
    const LeadChange what = leadChangeOf(change);
    switch (what.kind) {
        case LeadChange::Kind::Added:
        case LeadChange::Kind::Removed:
            return what.timeMs;
        case LeadChange::Kind::Moved:
            return undo ? what.fromMs : what.timeMs;
        default:
            return std::nullopt;
    }
}

/// The beat to show after a change was taken back or made again: a lead-1
/// change's own place; another lead's when it lies outside the beat's window.
float focusAfter(const MarkChange& change, bool undo, float beatMs) {
    // A lead-1 change always moves the view, since a lead-1 mark is a beat. A change on another
    // lead moves it only when the mark would fall outside this beat's 600-msec window.
    const std::optional<float> at = markTimeAfter(change, undo);
    if (!at) return beatMs;
    if (change.lead == 1 || !beatViewColumnOf(beatMs, *at)) return *at;
    return beatMs;
}

/// A left or right press in the view of beat b: puts or takes away the mark
/// of the band's lead (one change of history) and returns what to say, if
/// anything. focusMs follows a lead-1 mark, which is the beat.
std::string pressInView(RecordingStore& store, MarkHistory& history, const DoubtfulReview& review, int32_t b,
                        const MouseEvent& event, float& focusMs) {
    // No press outside the bands or trace columns changes the table or the history.
    const std::optional<BeatPress> press =
        beatViewPress(review.beatTime(b), store.leadCount, event.x, event.y);
    if (!press) return "";  // outside every band
    const MarkReview* mark = beatMarkOf(review, press->lead, b);
    const bool left = event.event == kLeftPress;
    // A right press needs a mark of this beat on that lead; left presses may add one.
    if (!left && !mark) return "誘導" + std::to_string(press->lead) + "にこの拍の印はありません。";
    if (left && (press->timeMs < 1.0f || press->timeMs > static_cast<float>(store.sampleCount)))
        return kOutsideRecording;
    // An exact-time repeat of the existing mark returns before MarkHistory::begin, so no empty
    // change enters the history.
    if (left && mark && mark->timeMs == press->timeMs) return "";  // already there
    const float changedMs = left ? press->timeMs : mark->timeMs;
    // The snapshot is taken before the table is touched, so that commit can record the lead's
    // before and after states. The page is the one of this lead showing the changed time.
    MarkChange change =
        MarkHistory::begin(store, press->lead, pageShowing(press->lead, changedMs, store.recordSeconds));
    if (left && !mark) {
        // When the table is full, the change is dropped without commit and the table is left as it
        // was.
        if (!putMark(store.peakR, store.peakRowCount, press->lead, press->timeMs)) return kTableFull;
    } else {
        // A left press overwrites the paired mark's row (a move); a right press writes 0, the
        // empty cell. Re-sorting afterwards keeps the lead's column in time order.
        store.peakR(mark->row, press->lead) = left ? press->timeMs : 0.0f;
        sortLeadMarks(store.peakR, store.peakRowCount, press->lead);
    }
    store.peakRUnsaved = true;
    history.commit(std::move(change), store);
    // The view follows the beat it moved (or, removed, goes to the nearest one left).
    if (press->lead == 1) focusMs = changedMs;
    return "";
}

}  // namespace

int32_t beatViewCommand(RecordingStore& store, ChartWindow& chart, MarkHistory& history, float timeMs,
                        int32_t fromPageIndex, std::string& note) {
    // The review is recomputed at the top of every loop pass because presses, undo, redo and p all
    // change the table it is built from.
    DoubtfulReview review = reviewMarks(store);
    if (review.beatCount() == 0) {
        note = kNoBeats;
        return fromPageIndex;
    }
    // focusMs holds a time, not a beat number, so the view can find its place again after beats
    // are added or removed.
    float focusMs = review.beatTime(nearestBeatTo(review, timeMs));
    std::string viewNote;
    for (;;) {
        review = reviewMarks(store);
        if (review.beatCount() == 0) {
            // The last lead-1 mark was taken away: nothing left to show by beat.
            note = kNoBeats;
            return leadOnePageFor(focusMs, fromPageIndex, store.recordSeconds);
        }
        // Snapping to the nearest beat makes focus on a removed lead-1 mark land on the beat
        // closest to it.
        const int32_t b = nearestBeatTo(review, focusMs);
        const float beatMs = review.beatTime(b);
        focusMs = beatMs;
        // A message is shown on one draw only; clearing it here means the next key starts without
        // it.
        drawBeatView(store, review, b, chart, viewNote);
        viewNote.clear();
        chart.useCrossHairCursor();
        // Only left and right presses, keys and window close are acted on; any other event falls
        // through to a plain redraw.
        const MouseEvent event = chart.waitOnMouseOrKey(kLeftPress | kRightPress);
        if (event.event == kWindowClosedEvent) throw InputEnded{InputEnded::Source::ChartWindow};
        if (event.event == kLeftPress || event.event == kRightPress) {
            viewNote = pressInView(store, history, review, b, event, focusMs);
            continue;
        }
        if (event.event != kKeyEvent) continue;
        switch (event.key) {
            case ChartKey::Escape:
            case ChartKey::LetterB:
                return leadOnePageFor(beatMs, fromPageIndex, store.recordSeconds);
            case ChartKey::Left:
            case ChartKey::Right: {
                // Stepping past either end leaves the focus where it is and only shows a message.
                const int32_t next = event.key == ChartKey::Right ? b + 1 : b - 1;
                if (next < 1 || next > review.beatCount())
                    viewNote = next < 1 ? kFirstBeat : kLastBeat;
                else
                    focusMs = review.beatTime(next);
                break;
            }
            case ChartKey::Tab:
            case ChartKey::ShiftTab: {
                const bool forward = event.key == ChartKey::Tab;
                if (const int32_t next = nextDoubtfulBeat(review, b, forward); next != 0)
                    focusMs = review.beatTime(next);
                else
                    viewNote = forward ? kNoDoubtfulAhead : kNoDoubtfulBehind;
                break;
            }
            case ChartKey::LowerU:
            case ChartKey::CtrlZ:
                // The focus is taken from the change before undo runs, because undo moves it off
                // the back of doneChanges.
                if (history.doneChanges().empty()) {
                    viewNote = kNothingToUndo;
                    break;
                }
                focusMs = focusAfter(history.doneChanges().back(), true, beatMs);
                history.undo(store);
                viewNote = kUndone;
                break;
            case ChartKey::UpperU:
            case ChartKey::CtrlY:
                if (history.undoneChanges().empty()) {
                    viewNote = kNothingToRedo;
                    break;
                }
                // As with undo, the focus comes from the change before redo moves it.
                focusMs = focusAfter(history.undoneChanges().back(), false, beatMs);
                history.redo(store);
                viewNote = kRedone;
                break;
            // The carried step is filed under lead 1's page for this beat, and whatever
            // carryLatestLeadOneChange reports becomes the next draw's note.
            case ChartKey::LetterP:
                viewNote = carryLatestLeadOneChange(
                    store, history, leadOnePageFor(beatMs, fromPageIndex, store.recordSeconds));
                break;
            default:
                break;
        }
    }
}

}  // namespace tracemark
