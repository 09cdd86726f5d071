#pragma once
// The activation overview: every mark of the peakR table at once, as a grid
// of one row per lead (lead 1 at the top) and one column per beat (lead-1
// mark) in time order. Each cell is coloured by the delay of the lead's mark
// paired with the beat, on a perceptually uniform colour map over the 2nd to
// 98th percentile of the delays; a beat with no mark on a lead is a grey cell
// and a doubtful mark is outlined. A row under the grid shows each beat's
// group of activation sequence (review/overview_groups.h).
//
// One drawing, two outputs: the chart window's menu command "m" and the PNG of
// tracemark-export both draw it with drawOverview on a PixelCanvas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peaks/doubtful.h"
#include "peaks/page_geometry.h"
#include "platform/canvas.h"
#include "platform/glyphs.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

// ---------------------------------------------------------------- the grid

/// One lead's mark for one beat.
struct OverviewCell {
    bool hasMark = false;   // false: the lead has no mark paired with the beat (a grey cell)
    float markMs = 0;       // the paired mark; of several, the one nearest the beat
    float delayMs = 0;      // markMs minus the beat's time
    bool doubtful = false;  // some mark of the lead paired with the beat is doubtful
};

struct OverviewGrid {
    int32_t leadCount = 0;
    std::vector<float> beatMs;        // column b - 1: the time of beat b
    std::vector<OverviewCell> cells;  // leadCount rows of beatCount() cells
    int32_t doubtfulMarks = 0;        // doubtful marks of all leads, those off the grid included
    int32_t marksWithoutBeat = 0;     // marks of leads >= 2 with no beat: no cell shows them
    std::vector<float> delaysMs;      // delay of every paired mark (0 for the beats themselves)
    // The beats grouped by activation sequence (peaks/activation.h), shown in a row under the grid.
    std::vector<int32_t> beatGroup;          // column b - 1: its beat's group, kUniqueBeat for none
    std::vector<int32_t> groupEarliestLead;  // [g - 1]: the earliest lead of group g
    bool byGroup = false;                    // the columns are in group order (sortedByGroup)
    std::vector<std::string> leadNames;      // row r - 1: the name of lead r; empty: the rows show numbers

    int32_t beatCount() const { return static_cast<int32_t>(beatMs.size()); }
    /// lead 1..leadCount, beat 1..beatCount().
    const OverviewCell& cell(int32_t lead, int32_t beat) const {
        return cells.at(static_cast<std::size_t>(lead - 1) * beatMs.size() +
                        static_cast<std::size_t>(beat - 1));
    }
};

/// The grid of a review of the peakR table (see peaks/doubtful.h for the pairing).
OverviewGrid overviewGrid(const DoubtfulReview& review);

// ---------------------------------------------------------------- colours

/// The delays the colour map spans: the 2nd and 98th percentiles.
struct DelayRange {
    float lowMs = 0, highMs = 0;
};

/// The p-th percentile (0..100) of values, interpolated linearly between the
/// two nearest ranks (rank p/100 * (n - 1) of the sorted values, from 0).
/// values must not be empty.
double percentile(std::vector<float> values, double p);

/// The colour map's range for a grid: the 2nd to 98th percentile of its
/// delays. Without delays (one lead only) it is 0; a range of one value is
/// widened by 1 msec on each side so that the legend still reads.
DelayRange delayRange(const OverviewGrid& grid);

/// The colour (0x00BBGGRR) of delayMs on the map: dark blue-violet at the low
/// end through teal and green to yellow at the high end; values outside the
/// range take the colour of its nearer end.
uint32_t delayColor(float delayMs, const DelayRange& range);

inline constexpr uint32_t kOverviewBackground = 0x000000;
inline constexpr uint32_t kNoMarkGrey = 0x808080;
inline constexpr uint32_t kDoubtfulOutline = 0x0000FF;  // red
inline constexpr uint32_t kOverviewText = 0xFFFFFF;

// ---------------------------------------------------------------- layout

/// A cell of the grid: lead 1..leadCount, beat 1..beatCount.
struct CellRef {
    int32_t lead = 0, beat = 0;
    bool operator==(const CellRef&) const = default;
};

/// Where everything of the overview lies on a canvas of a given size. All of
/// it scales with the canvas width; the text line height is width / 50.
struct OverviewLayout {
    int width = 0, height = 0;
    int unit = 0;  // text line height in pixels
    int leads = 0, beats = 0;
    int gridLeft = 0, gridTop = 0, gridWidth = 0, gridHeight = 0;
    int legendLeft = 0;  // the colour bar's left edge

    /// Left edge of column c (0..beats; c = beats gives the grid's right end).
    int columnEdge(int c) const;
    /// Top edge of row r (0..leads).
    int rowEdge(int r) const;
    /// The cell whose area holds pixel (x, y), gaps between cells included;
    /// nullopt outside the grid.
    std::optional<CellRef> cellAt(int x, int y) const;
};

OverviewLayout layoutOverview(int width, int height, int leads, int beats);

/// The canvas height for a picture of the given width: the chart window's
/// proportions (800 x 480).
int overviewHeightFor(int width);

// ---------------------------------------------------------------- drawing

/// The title line: the file name, the leads and beats counted, the doubtful count.
std::string overviewTitle(const std::string& fileName, const OverviewGrid& grid);

/// Whether the picture names the keys of the window (the menu command's) or not (a file's).
enum class OverviewKeys { Shown, Hidden };

/// Draws the overview over the whole canvas, which is cleared first.
void drawOverview(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewGrid& grid,
                  const std::string& title, OverviewKeys keys = OverviewKeys::Shown);

// ---------------------------------------------------------------- the menu command

/// The correction page a left click on cell leads to: the first page of the
/// cell's lead that shows the cell's mark, or the beat's time for an empty
/// cell (the first or last page of the lead for a time no page shows).
CorrectionPage pageForCell(const OverviewGrid& grid, const CellRef& cell, int32_t recordSeconds);

struct OverviewOutcome {
    enum class Kind {
        NothingToShow,  // no marks (or none on lead 1): said so in one line
        Back,           // right click or Escape: back to the menu
        Correct,        // left click on a cell: correct from page
    } kind = Kind::Back;
    CorrectionPage page;
};

/// The menu command "m": shows the overview of the store's peakR table over
/// the whole chart window and waits for a left click on a cell, a right click
/// or Escape; Tab (or Shift+Tab) sorts the columns by group and back.
/// Throws InputEnded when the window is closed during the wait.
OverviewOutcome overviewCommand(RecordingStore& store, ChartWindow& chart);

}  // namespace tracemark
