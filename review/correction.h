#pragma once
// Correcting the peakR marks by eye, page by page, with the mouse and keys.
//
// Every lead is shown one second per page, pages 500 msec apart, so every
// stretch of signal is seen twice: once in the right half of a page and once in
// the left half of the next. A left press puts a mark, or takes away a mark
// within 40 msec; a right press goes to the next page and a right double-click
// one page back. Paging past the last page of the last lead ends the command,
// and the save question follows.
//
// Keys do the same and more: Right, Page Down and Space go to the next page;
// Left and Page Up to the previous one; Down and Up to the first page of the
// next and previous lead; Home and End to the first and last page of the lead;
// Tab and Shift+Tab to the next and previous page with a doubtful mark
// (peaks/doubtful.h); u or Ctrl+Z takes the latest change of a mark back, U or
// Ctrl+Y does it again; d takes away the row of a beat marked twice on the page,
// on every lead (review/duplicate_row.h); Escape ends the command at once. b shows
// every lead of the beat nearest the page's middle (review/beat_view.h), and p on
// lead 1's pages carries the latest lead-1 change to every lead
// (review/carry_change.h). Under every page a status line and a key line are shown
// in the canvas's last text rows.
//
// The review is made again for every page shown, so it follows each change at
// once. Under the trace a faint tick marks each lead-1 beat on every lead's
// page (early and late marks show against it), a marker stands under each
// doubtful mark, missing mark and gap of the page, and the row above the notes
// names why.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_state.h"
#include "peaks/doubtful.h"
#include "peaks/page_geometry.h"
#include "platform/canvas.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

inline constexpr float kRemovalRadiusMs = 40.0f;
inline constexpr int kCorrectionEvents = kLeftPress | kRightPress | kRightDoubleClick;  // 41
/// The text rows of the findings, the notes, the status line and the key line under a page.
inline constexpr int kFindingRow = kTextRows - 4;
inline constexpr int kNoteRow = kTextRows - 3;
/// The pixel rows under the trace and over the text rows of the page where the
/// beats' ticks and the doubtful marks' markers are drawn; nothing else of the
/// page is drawn there.
inline constexpr int16_t kTickTop = 360, kTickBottom = 367;
inline constexpr int16_t kMarkerTop = 370, kMarkerBottom = 390;
inline constexpr int32_t kBeatTickGrey = 0x707070;  // 0x00BBGGRR
inline constexpr int32_t kMarkerOrange = 0x0080FF;
inline constexpr int kStatusRow = kTextRows - 2;
inline constexpr int kKeyRow = kTextRows - 1;

/// The page header, a fixed-layout line: "誘導", the lead in 3 columns, "の",
/// the page's first and last second in 5 columns with one decimal joined by
/// "-", then "secを解析します。".
std::string pageHeader(const CorrectionPage& page);

/// The time in msec of a left press at pixel column on the page: windowStart +
/// column / 0.6, in single precision and not rounded.
float markAtColumn(int32_t windowStart, int column);

/// The pixel column at which a mark (msec) is drawn on the page starting after
/// windowStart, or nullopt when the mark is not on the page.
std::optional<int16_t> markColumn(float mark, int32_t windowStart, float xPerSampleWin);

enum class PressOutcome { Added, Removed, TableFull };

/// A left press on lead at mark (msec). The nearest mark of the lead within
/// 40 msec is removed (of two equally near, the later row's); otherwise mark
/// goes into a new row, which every lead shares. The lead's rows in use are
/// then sorted. With all 200 rows in use a press that would add changes
/// nothing and returns TableFull.
PressOutcome applyLeftPress(PeakTable& peakR, int32_t& peakRowCount, int32_t lead, float mark);

/// Sorts lead's marks in rows 1 to rowCount ascending, empty rows (0) last;
/// of equal marks the earlier row's comes first. Other leads are untouched.
void sortLeadMarks(PeakTable& peakR, int32_t rowCount, int32_t lead);

/// The page index a page-moving key leads to from pageIndex (pages counted as
/// selectPage counts them): Right, PageDown, Space: the next page; Left,
/// PageUp: the previous one (the first page of lead 1 stays); Down: the first
/// page of the next lead; Up: the first page of the previous lead (on lead 1,
/// its first page); Home, End: the first, last page of the lead. An index past
/// the last page of the last lead ends the command. Other keys: pageIndex.
int32_t movedPageIndex(ChartKey key, int32_t pageIndex, int32_t recordSeconds);

/// The status line under a page: the lead and the lead count, the page within
/// the lead and the pages per lead, the doubtful pages after this one and in
/// all, and whether the table holds changes not saved yet.
std::string correctionStatusLine(const CorrectionPage& page, int32_t leadCount, int32_t recordSeconds,
                                 int doubtfulAhead, int doubtfulTotal, bool unsaved);
/// The key line under a page.
std::string correctionKeyLine();
/// The key line under a page of lead: lead 1's also names b (the beat view)
/// and p (its change carried to every lead).
std::string correctionKeyLine(int32_t lead);

/// The line that names what a page shows that needs a look ("要確認: " and
/// each finding's text, in time order, "／" between them), or, when the table
/// holds no doubtful page at all, that none is left. Empty for a page with
/// nothing to look at in a table that has some.
std::string correctionFindingLine(const std::vector<PageFinding>& findings, bool anyDoubtfulPage);

/// The correction command, from the first page of lead 1. Returns when the
/// operator pages past the last page of the last lead or presses Escape, with
/// the chart window cleared; throws InputEnded when the window is closed
/// during a wait. Leaves ampMax, yPerUnit and windowStart of the chart as the
/// last page set them. Every change of a mark sets store.peakRUnsaved; taking
/// every change back restores it as it was.
void correctionCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart);

/// The same from the page of start.lead that starts at start.windowStart
/// (rounded down to a page start; a lead or start out of range is brought to
/// the nearest page there is).
void correctionCommand(RecordingStore& store, ChartState& chartState, ChartWindow& chart,
                       CorrectionPage start);

}  // namespace tracemark
