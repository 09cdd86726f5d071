#pragma once
// The beat view: every lead of one beat at once, from the correction.
//
// A beat is a lead-1 mark, as the doubtful rule counts them. The view shows
// 600 msec around one beat (300 before, 299 after), one logical column per
// msec, with the leads stacked in equal bands from top to bottom, lead 1 on
// top; each band holds its lead's trace scaled to the band, the lead's number
// left of the traces, its marks as vertical lines and, right of the traces,
// the reason of a doubtful mark (or the mark's delay). A left press in a band
// puts that lead's mark of the beat where the press is (it moves the mark the
// doubtful rule pairs with the beat, or adds one); a right press takes it
// away. Left and Right go to the previous and next beat, Tab and Shift+Tab to
// the next and previous beat with a doubtful mark on any lead; u and U take a
// change back and do it again in the correction's own history; p carries the
// latest lead-1 change to every lead (review/carry_change.h); b or Escape goes
// back to the page of lead 1 that shows the beat.
//
// Sections: the geometry (pure, on the 800 x 480 logical canvas); the lines;
// the drawing; the command.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peaks/doubtful.h"
#include "peaks/mark_history.h"
#include "peaks/page_geometry.h"
#include "platform/canvas.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

// ---------------------------------------------------------------- geometry

/// Logical columns of the traces: column kBeatColumn is the beat, one column per msec.
inline constexpr int kBeatViewLeft = 100, kBeatViewRight = 699, kBeatColumn = 400;
/// Logical rows the leads' bands share, top included and bottom excluded.
inline constexpr int kBeatViewTop = 40, kBeatViewBottom = 440;
/// The column right of which a band's note is written.
inline constexpr int kBeatNoteColumn = 700;
/// The time axis over the bands: a tick and its msec every kBeatAxisStepMs.
inline constexpr int kBeatAxisStepMs = 100;
/// The text rows of the status and key lines, under the bands.
inline constexpr int kBeatStatusRow = kTextRows - 2;
inline constexpr int kBeatKeyRow = kTextRows - 1;

/// The time in msec a press at logical column shows: beat - 400 + column.
float beatViewTimeAt(float beatMs, int column);
/// The column that shows timeMs (the nearest), or nullopt when it lies outside
/// the columns of the traces.
std::optional<int> beatViewColumnOf(float beatMs, float timeMs);

/// One lead's band: rows top to bottom - 1.
struct BeatBand {
    int top = 0, bottom = 0;
    int middle() const { return (top + bottom) / 2; }
    int height() const { return bottom - top; }
};
/// The band of lead (1..leadCount) when leadCount leads share the rows: each
/// 400 / leadCount rows high, edges rounded up.
BeatBand beatBand(int32_t lead, int32_t leadCount);
/// The lead whose band holds logical row y, or nullopt outside every band.
std::optional<int32_t> beatViewLeadAt(int y, int32_t leadCount);

/// Where a press lands: the lead whose band holds it and the time it shows;
/// nullopt outside every band or outside the columns of the traces.
struct BeatPress {
    int32_t lead = 0;
    float timeMs = 0;
    bool operator==(const BeatPress&) const = default;
};
std::optional<BeatPress> beatViewPress(float beatMs, int32_t leadCount, int x, int y);

// ---------------------------------------------------------------- what a beat holds

/// The beat nearest timeMs (of two equally near, the earlier), 1-based; 0 when there is none.
int32_t nearestBeatTo(const DoubtfulReview& review, float timeMs);

/// The review of lead's mark of beat b: of the lead's marks the rule pairs with
/// the beat, the one nearest it (the earlier of two); for lead 1 the beat's own
/// mark. nullptr when the lead has none.
const MarkReview* beatMarkOf(const DoubtfulReview& review, int32_t lead, int32_t b);

/// Whether some lead has a doubtful mark paired with beat b, or beat b is
/// doubtful for some lead (it has no mark there).
bool beatDoubtful(const DoubtfulReview& review, int32_t b);

/// The next (forward) or previous beat after b with something doubtful, 0 when none.
int32_t nextDoubtfulBeat(const DoubtfulReview& review, int32_t b, bool forward);

/// The short note right of a band for a finding's reasons, at most 12 columns
/// wide: the first reason in the operator's words ("遅れ+35", "2つ", "印なし").
std::string beatBandNote(const MarkReview* mark, bool noMark);

// ---------------------------------------------------------------- lines

/// The header: the beat, its time, the recording.
std::string beatViewHeader(int32_t beat, int32_t beatCount, float beatMs, const std::string& fileName);
/// The status line: the doubtful beats after this one and in all, the doubtful
/// pages in all, whether the table holds changes not saved yet, then note.
std::string beatViewStatusLine(int doubtfulBeatsAhead, int doubtfulBeats, int doubtfulPages, bool unsaved,
                               const std::string& note);
std::string beatViewKeyLine();

// ---------------------------------------------------------------- drawing

/// Draws the view of beat b (1..review.beatCount()) over the cleared window:
/// the traces of store's leads, the marks, the notes, the axis and the three
/// lines (header, status with note, keys).
void drawBeatView(const RecordingStore& store, const DoubtfulReview& review, int32_t b, ChartWindow& chart,
                  const std::string& note);

// ---------------------------------------------------------------- the command

/// The beat view, opened on the beat nearest timeMs. Changes go into history,
/// each one with the index of the page of its lead that shows it. Returns the
/// page index (as selectPage counts them) to go back to: the page of lead 1
/// that shows the beat last viewed (fromPageIndex when that page does). With
/// no beat at all it says so in note and returns fromPageIndex at once.
/// Throws InputEnded when the window is closed during a wait.
int32_t beatViewCommand(RecordingStore& store, ChartWindow& chart, MarkHistory& history, float timeMs,
                        int32_t fromPageIndex, std::string& note);

/// The page index of the page of lead 1 to show beat time beatMs from: the
/// page of fromPageIndex when it is lead 1's and shows the beat, else the one
/// whose middle lies nearest the beat.
int32_t leadOnePageFor(float beatMs, int32_t fromPageIndex, int32_t recordSeconds);

}  // namespace tracemark
