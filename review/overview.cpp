// The activation overview. Sections: the grid; colours; layout; drawing; the
// menu command.

#include "review/overview.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "chart/orientation.h"
#include "peaks/activation.h"
#include "platform/lines.h"
#include "recording/file_paths.h"
#include "recording/recording_sidecar.h"
#include "review/overview_groups.h"

namespace tracemark {

// ---------------------------------------------------------------- the grid

OverviewGrid overviewGrid(const DoubtfulReview& review) {
    OverviewGrid grid;
    grid.leadCount = review.leadCount();
    for (int32_t b = 1; b <= review.beatCount(); ++b) grid.beatMs.push_back(review.beatTime(b));
    // Cells are stored lead by lead: lead L, beat B sits at (L - 1) * beatCount + (B - 1), the
    // index OverviewGrid::cell reads. Resize makes every cell empty before any mark is placed.
    grid.cells.resize(static_cast<std::size_t>(grid.leadCount) * grid.beatMs.size());
    for (int32_t lead = 1; lead <= grid.leadCount; ++lead) {
        for (const MarkReview& mark : review.lead(lead).marks) {
            // Doubtful marks are counted before the beat check, so marks with no beat still reach
            // the title's count.
            if (mark.doubtful()) ++grid.doubtfulMarks;
            if (mark.beat == kNoBeat) {
                ++grid.marksWithoutBeat;
                continue;
            }
            // Only paired marks feed the colour range; unpaired ones are counted for the title and
            // drawn nowhere.
            grid.delaysMs.push_back(mark.delayMs);
            auto& cell = grid.cells[static_cast<std::size_t>(lead - 1) * grid.beatMs.size() +
                                    static_cast<std::size_t>(mark.beat - 1)];
            // Of two marks sharing a beat the cell shows the nearer; both are doubtful.
            if (!cell.hasMark || std::fabs(mark.delayMs) < std::fabs(cell.delayMs)) {
                cell.hasMark = true;
                cell.markMs = mark.timeMs;
                cell.delayMs = mark.delayMs;
            }
            // The flag is OR-ed over every mark paired with the cell, so the outline stays even
            // when the nearer mark shown is not the doubtful one.
            cell.doubtful = cell.doubtful || mark.doubtful();
        }
    }
    // Groups come from the same review. beatGroup is copied as given, and the drawing checks that
    // its length matches the column count before using it.
    const SequenceGroups groups = groupBySequence(summariseActivation(review));
    grid.beatGroup = groups.beatGroup;
    for (const SequenceGroup& group : groups.groups) grid.groupEarliestLead.push_back(group.earliestLead);
    return grid;
}

namespace {

// The number of grey cells, shown as the title's missing count.
int32_t emptyCells(const OverviewGrid& grid) {
    return static_cast<int32_t>(std::count_if(grid.cells.begin(), grid.cells.end(),
                                              [](const OverviewCell& c) { return !c.hasMark; }));
}

}  // namespace

// ---------------------------------------------------------------- colours

double percentile(std::vector<float> values, double p) {
    assert(!values.empty() && "a percentile needs a value");
    std::sort(values.begin(), values.end());
    // Example: values 10, 20, 30, 40, 50 with p = 98 give rank 3.92, below 3, above 4, fraction
    // 0.92, result 40 + 0.92 * 10 = 49.2. With p = 100, min keeps above at the last index.
    const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double fraction = rank - static_cast<double>(below);
    return static_cast<double>(values[below]) +
           fraction * (static_cast<double>(values[above]) - static_cast<double>(values[below]));
}

DelayRange delayRange(const OverviewGrid& grid) {
    DelayRange range;
    // With no delays both ends stay 0, and the widening below turns that into -1..1 msec.
    if (!grid.delaysMs.empty()) {
        range.lowMs = static_cast<float>(percentile(grid.delaysMs, 2.0));
        range.highMs = static_cast<float>(percentile(grid.delaysMs, 98.0));
    }
    // A near-zero span would make delayColor divide by almost nothing. For example, all delays at
    // 5 msec give the range 4..6.
    if (range.highMs - range.lowMs < 1e-3f) {
        range.lowMs -= 1.0f;
        range.highMs += 1.0f;
    }
    return range;
}

namespace {

struct Rgb {
    int r, g, b;
};

// Nine evenly spaced stops of the viridis map: uniform in perceived
// lightness, readable in grey and by the colour-blind.
constexpr std::array<Rgb, 9> kColorStops = {{
    {0x44, 0x01, 0x54},
    {0x47, 0x2D, 0x7B},
    {0x3B, 0x52, 0x8B},
    {0x2C, 0x72, 0x8E},
    {0x21, 0x90, 0x8C},
    {0x27, 0xAD, 0x81},
    {0x5D, 0xC8, 0x63},
    {0xAA, 0xDC, 0x32},
    {0xFD, 0xE7, 0x25},
}};

// Packs red into the low byte and blue into the third, the 0x00BBGGRR order the header gives for
// delayColor.
uint32_t bgrOf(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

/// The map's colour at t in 0..1.
uint32_t colorAt(double t) {
    // Nine stops make eight spans. t is clamped first, so delays outside the range take an end
    // colour.
    const double position = std::clamp(t, 0.0, 1.0) * static_cast<double>(kColorStops.size() - 1);
    // The min keeps index + 1 inside the table at t = 1: position 8 becomes index 7 with f = 1,
    // the last stop exactly. t = 0.5 gives position 4, index 4, f = 0, the middle stop.
    const auto index = std::min(static_cast<std::size_t>(position), kColorStops.size() - 2);
    const double f = position - static_cast<double>(index);
    const Rgb& a = kColorStops[index];
    const Rgb& b = kColorStops[index + 1];
    // Each channel is interpolated linearly between the two stops and rounded to the nearest
    // integer.
    auto mix = [f](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * f)); };
    return bgrOf(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

}  // namespace

uint32_t delayColor(float delayMs, const DelayRange& range) {
    // delayRange never yields a zero span, so this division is finite. Delays beyond the range
    // give t outside 0..1, which colorAt clamps.
    const double span = static_cast<double>(range.highMs) - static_cast<double>(range.lowMs);
    return colorAt((static_cast<double>(delayMs) - static_cast<double>(range.lowMs)) / span);
}

// ---------------------------------------------------------------- layout

int overviewHeightFor(int width) { return width * kCanvasHeight / kCanvasWidth; }

OverviewLayout layoutOverview(int width, int height, int leads, int beats) {
    OverviewLayout at;
    at.width = width;
    at.height = height;
    // Example: width 800 gives unit 16, gridLeft 48, gridTop 32, legendLeft 720 and gridWidth 656;
    // height 480 then gives gridHeight 400. The max holds the unit at 8 pixels below width 400.
    at.unit = std::max(8, width / 50);
    at.leads = leads;
    at.beats = beats;
    const int u = at.unit;
    // Title row above; lead numbers left; the colour legend right; beat times
    // and a caption row below.
    at.gridLeft = 3 * u;
    at.gridTop = 2 * u;
    at.legendLeft = width - 5 * u;
    // Both sizes are clamped at 0, so a very small canvas yields an empty grid rather than a
    // negative one.
    at.gridWidth = std::max(0, at.legendLeft - u - at.gridLeft);
    at.gridHeight = std::max(0, height - 3 * u - at.gridTop);
    return at;
}

namespace {

/// The edge of part i of n equal parts of length: rounded up, so that the
/// part holding a pixel is found by one division (see cellAt).
int edge(int i, int length, int n) {
    // Computes ceil(i * length / n) in long long so the product cannot overflow int. For example,
    // length 10 and n = 3 give edges 0, 4, 7, 10; n = 0 puts every edge at 0.
    return n == 0 ? 0 : static_cast<int>((static_cast<long long>(i) * length + n - 1) / n);
}

}  // namespace

int OverviewLayout::columnEdge(int c) const { return gridLeft + edge(c, gridWidth, beats); }

int OverviewLayout::rowEdge(int r) const { return gridTop + edge(r, gridHeight, leads); }

std::optional<CellRef> OverviewLayout::cellAt(int x, int y) const {
    // Guards the divisions by leads and beats in part below.
    if (beats == 0 || leads == 0) return std::nullopt;
    if (x < gridLeft || x >= gridLeft + gridWidth || y < gridTop || y >= gridTop + gridHeight)
        return std::nullopt;
    // Pixel k of a length split at edges ceil(i * length / n) lies in part floor(k * n / length).
    const auto part = [](int k, int length, int n) {
        // With edges 0, 4, 7, 10, pixels 0-3 give part 1, 4-6 part 2 and 7-9 part 3, matching the
        // edges. Pixels in the gaps drawCells leaves belong to the cell left of or above them.
        return static_cast<int32_t>(static_cast<long long>(k) * n / length) + 1;
    };
    return CellRef{part(y - gridTop, gridHeight, leads), part(x - gridLeft, gridWidth, beats)};
}

// ---------------------------------------------------------------- drawing

std::string overviewTitle(const std::string& fileName, const OverviewGrid& grid) {
    std::string title = fileName + "   誘導 " + std::to_string(grid.leadCount) + "   拍 " +
                        std::to_string(grid.beatCount()) + "   要確認 " + std::to_string(grid.doubtfulMarks) +
                        "   欠け " + std::to_string(emptyCells(grid));
    // The out-of-beat count appears only when some mark has no beat.
    if (grid.marksWithoutBeat > 0) title += "   拍外 " + std::to_string(grid.marksWithoutBeat);
    return title;
}

namespace {

const char* const kNoBeats = "誘導1にpeakRがないため、拍ごとの表を表示できません。";

enum class Align { Left, Center, Right };

/// Draws text in a line box of the layout's unit height whose top is y; x is
/// the box's left edge, centre or right edge as align says.
void drawText(PixelCanvas& canvas, const GlyphSource& glyphs, int unit, const std::string& text, int x, int y,
              Align align) {
    // The text is rendered at unit height. Alignment shifts x by the image's measured width, and
    // the image is centred vertically in the box.
    const GlyphImage image = glyphs.render(text, unit);
    if (align == Align::Center) x -= image.width / 2;
    if (align == Align::Right) x -= image.width;
    canvas.setColor(kOverviewText);
    canvas.drawGlyphs(x, y + (unit - image.height) / 2, image);
}

std::string formatMs(float ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(ms));
    // Rounding a small negative delay such as -0.3 prints "-0", which is shown as 0.
    return std::string(text) == "-0" ? "0" : text;
}

/// A frame of the given thickness just inside the rectangle.
void drawFrame(PixelCanvas& canvas, int x, int y, int width, int height, int thickness) {
    // Thickness is capped at half of each side, rounded up, so opposite bars never pass each
    // other. For example, a 3-pixel-wide cell with thickness 4 gets 2.
    thickness = std::min({thickness, (width + 1) / 2, (height + 1) / 2});
    canvas.fillRect(x, y, width, thickness);
    canvas.fillRect(x, y + height - thickness, width, thickness);
    canvas.fillRect(x, y, thickness, height);
    canvas.fillRect(x + width - thickness, y, thickness, height);
}

// unit 16 gives 2 pixels, unit 32 gives 4.
int outlineThickness(int unit) { return std::max(2, unit / 8); }

void drawCells(PixelCanvas& canvas, const OverviewLayout& at, const OverviewGrid& grid,
               const DelayRange& range) {
    // A gap is left at the right and bottom of a cell only when the cell is more than four gap
    // units long. Narrower cells touch, so a gap never takes most of a thin cell.
    const int gapUnit = std::max(1, at.unit / 16);
    for (int lead = 1; lead <= at.leads; ++lead) {
        // Sizes come from the rounded-up edges, so they differ by at most a pixel and the cells
        // fill gridWidth by gridHeight exactly.
        const int top = at.rowEdge(lead - 1), rowHeight = at.rowEdge(lead) - top;
        const int gapY = rowHeight > 4 * gapUnit ? gapUnit : 0;
        for (int beat = 1; beat <= at.beats; ++beat) {
            const int left = at.columnEdge(beat - 1), columnWidth = at.columnEdge(beat) - left;
            const int gapX = columnWidth > 4 * gapUnit ? gapUnit : 0;
            const OverviewCell& cell = grid.cell(lead, beat);
            const int width = columnWidth - gapX, height = rowHeight - gapY;
            canvas.setColor(cell.hasMark ? delayColor(cell.delayMs, range) : kNoMarkGrey);
            canvas.fillRect(left, top, width, height);
            if (cell.doubtful) {
                canvas.setColor(kDoubtfulOutline);
                drawFrame(canvas, left, top, width, height, outlineThickness(at.unit));
            }
        }
    }
}

void drawLeadNumbers(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
                     const std::vector<std::string>& names = {}) {
    // Labels are thinned when rows are shorter than nine tenths of a unit; every becomes ceil(unit
    // / rowHeight). For example, unit 16 with 5-pixel rows labels leads 1, 5, 9 and so on.
    const int rowHeight = at.leads > 0 ? at.gridHeight / at.leads : 0;
    const int every = rowHeight >= at.unit * 9 / 10 ? 1 : (at.unit + rowHeight - 1) / std::max(1, rowHeight);
    for (int lead = 1; lead <= at.leads; lead += every) {
        // Each label is centred on its row's middle, with its right edge half a unit left of the
        // grid.
        const int middle = (at.rowEdge(lead - 1) + at.rowEdge(lead)) / 2;
        // A name is cut to the five half-width columns left of the grid.
        const std::string name =
            lead <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(lead - 1)] : "";
        const std::string label =
            name.empty() ? std::to_string(lead) : std::string(prefixFittingColumns(name, 5));
        drawText(canvas, glyphs, at.unit, label, at.gridLeft - at.unit / 2, middle - at.unit / 2,
                 Align::Right);
    }
}

void drawBeatTimes(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
                   const OverviewGrid& grid) {
    if (at.beats == 0) return;
    // A label is at most "12.3" (two units wide); one unit of space between labels.
    const int wanted = 3 * at.unit;
    // every = ceil(3 * unit * beats / gridWidth). For example, unit 16, 100 beats and gridWidth
    // 656 give 8, so beats 1, 9, 17 and so on are labelled.
    const int every = std::max(1, (wanted * at.beats + at.gridWidth - 1) / std::max(1, at.gridWidth));
    const int y = at.gridTop + at.gridHeight + at.unit;  // under the row of groups
    for (int beat = 1; beat <= at.beats; beat += every) {
        char label[32];
        // Beat times are printed in seconds with one decimal.
        std::snprintf(label, sizeof label, "%.1f", static_cast<double>(grid.beatMs[beat - 1]) / 1000.0);
        const int middle = (at.columnEdge(beat - 1) + at.columnEdge(beat)) / 2;
        drawText(canvas, glyphs, at.unit, label, middle, y, Align::Center);
    }
}

/// Returns the row under its last entry.
int drawLegend(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
               const DelayRange& range) {
    const int u = at.unit;
    const int x = at.legendLeft;
    drawText(canvas, glyphs, u, "msec", x, at.gridTop, Align::Left);
    // The bar starts a unit and a half below the grid top, under the heading. It takes 11/20 of
    // the grid height, at least 2 pixels, so barHeight - 1 below is never 0.
    const int barTop = at.gridTop + 3 * u / 2;
    const int barHeight = std::max(2, at.gridHeight * 11 / 20);
    // Top is the high end: later activation higher up, as the labels read.
    for (int row = 0; row < barHeight; ++row) {
        // Row 0 gets t = 1 and the last row t = 0, on the same map delayColor uses, so the bar's
        // top matches range.highMs.
        const double t = 1.0 - static_cast<double>(row) / static_cast<double>(barHeight - 1);
        canvas.setColor(colorAt(t));
        canvas.fillRect(x, barTop + row, u, 1);
    }
    const int labelX = x + u + u / 4;
    // The high, middle and low labels are centred on the bar's top row, middle and bottom row.
    drawText(canvas, glyphs, u, formatMs(range.highMs), labelX, barTop - u / 2, Align::Left);
    drawText(canvas, glyphs, u, formatMs((range.lowMs + range.highMs) / 2.0f), labelX,
             barTop + barHeight / 2 - u / 2, Align::Left);
    drawText(canvas, glyphs, u, formatMs(range.lowMs), labelX, barTop + barHeight - 1 - u / 2, Align::Left);

    // The swatches for missing and doubtful cells follow a unit under the bar, a unit and a half
    // apart. The doubtful swatch shows the map's middle colour under the cell outline.
    int y = barTop + barHeight + u;
    canvas.setColor(kNoMarkGrey);
    canvas.fillRect(x, y, u, u);
    drawText(canvas, glyphs, u, "欠け", labelX, y, Align::Left);
    y += 3 * u / 2;
    canvas.setColor(colorAt(0.5));
    canvas.fillRect(x, y, u, u);
    canvas.setColor(kDoubtfulOutline);
    drawFrame(canvas, x, y, u, u, outlineThickness(u));
    drawText(canvas, glyphs, u, "要確認", labelX, y, Align::Left);
    // drawGroupLegend starts its list from this value.
    return y + u;
}

}  // namespace

void drawOverview(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewGrid& grid,
                  const std::string& title, OverviewKeys keys) {
    // The whole layout is recomputed from the canvas size, so a canvas of any width is laid out in
    // the same proportions.
    canvas.setColor(kOverviewBackground);
    canvas.fillRect(0, 0, canvas.width(), canvas.height());
    const OverviewLayout at =
        layoutOverview(canvas.width(), canvas.height(), grid.leadCount, grid.beatCount());
    const int u = at.unit;
    drawText(canvas, glyphs, u, title, u / 2, u / 4, Align::Left);
    // Without beats, only the title and a one-line note are drawn: no grid, legends or groups.
    if (grid.beatCount() == 0) {
        drawText(canvas, glyphs, u, "誘導1にpeakRがないため、拍ごとの表を描けません。", at.gridLeft,
                 at.gridTop, Align::Left);
        return;
    }
    // The range is taken from the grid passed in. A column-sorted grid keeps the same delays, so
    // colours do not change when Tab reorders.
    const DelayRange range = delayRange(grid);
    drawCells(canvas, at, grid, range);
    drawLeadNumbers(canvas, glyphs, at, grid.leadNames);
    drawBeatTimes(canvas, glyphs, at, grid);
    const int captionTop = at.gridTop + at.gridHeight + 2 * u;
    drawText(canvas, glyphs, u, "縦＝誘導、横＝拍の時刻(s)、色＝遅れ(msec)", at.gridLeft, captionTop,
             Align::Left);
    const int legendBottom = drawLegend(canvas, glyphs, at, range);
    // The group row fills the band between the grid's bottom and the beat times, and the group
    // legend starts under the colour legend.
    drawGroupRow(canvas, glyphs, at, grid);
    drawGroupLegend(canvas, glyphs, at, grid, legendBottom);
    // The key hint is right-aligned to the grid's right edge on the caption row. Its text follows
    // grid.byGroup.
    if (keys == OverviewKeys::Shown)
        drawText(canvas, glyphs, u, groupOrderKeyText(grid.byGroup), at.gridLeft + at.gridWidth, captionTop,
                 Align::Right);
}

// ---------------------------------------------------------------- the menu command

CorrectionPage pageForCell(const OverviewGrid& grid, const CellRef& cell, int32_t recordSeconds) {
    const OverviewCell& chosen = grid.cell(cell.lead, cell.beat);
    // A filled cell leads to its own mark's time, an empty one to its beat's time.
    const float timeMs =
        chosen.hasMark ? chosen.markMs : grid.beatMs[static_cast<std::size_t>(cell.beat - 1)];
    int32_t page = firstPageShowing(timeMs, recordSeconds);
    // A time no page shows lies before the first page or past the last one.
    if (page < 0) page = timeMs < 1.0f ? 0 : pagesPerLead(recordSeconds) - 1;
    // The page is returned as its window start, page times kPageStep, on the clicked lead.
    return {cell.lead, page * kPageStep};
}

namespace {

const char* const kNoMarks = "peakRがありません。計算(c)か既データ読込(o)の後に表示できます。";

}  // namespace

OverviewOutcome overviewCommand(RecordingStore& store, ChartWindow& chart) {
    // One review serves the grid, the empty check and the groups; it is not rebuilt while the
    // overview waits.
    const DoubtfulReview review = reviewMarks(store);
    OverviewGrid grid = overviewGrid(review);
    grid.leadNames = leadLabelsBeside(waveFileOnHost(store));
    if (grid.beatCount() == 0) {
        // Without beats, the note tells apart marks present only on other leads from no marks at
        // all.
        bool anyMark = false;
        for (int32_t lead = 1; lead <= review.leadCount(); ++lead)
            anyMark = anyMark || !review.lead(lead).marks.empty();
        say(chart, anyMark ? kNoBeats : kNoMarks);
        return {OverviewOutcome::Kind::NothingToShow, {}};
    }
    PixelCanvas picture(kCanvasWidth, kCanvasHeight);
    const std::string title = overviewTitle(recordingFileName(store), grid);
    drawOverview(picture, chart.glyphs(), grid, title);
    chart.clearScreen();
    chart.showPicture(picture);
    chart.useCrossHairCursor();
    // The layout uses the same canvas size as the picture, so click coordinates are mapped to
    // cells as drawn.
    const OverviewLayout at = layoutOverview(kCanvasWidth, kCanvasHeight, grid.leadCount, grid.beatCount());
    // The group-sorted grid is built once. Tab only swaps which of the two grids is drawn and
    // read.
    const OverviewGrid byGroup = sortedByGroup(grid);
    const OverviewGrid* shown = &grid;  // the columns as the picture shows them
    for (;;) {
        const MouseEvent event = chart.waitOnMouseOrKey(kLeftPress | kRightPress);
        if (event.event == kWindowClosedEvent) throw InputEnded{InputEnded::Source::ChartWindow};
        if (event.event == kRightPress || (event.event == kKeyEvent && event.key == ChartKey::Escape))
            return {OverviewOutcome::Kind::Back, {}};
        if (event.event == kKeyEvent && (event.key == ChartKey::Tab || event.key == ChartKey::ShiftTab)) {
            // Swapping shown changes both the picture and pageForCell's lookup, so a click after
            // Tab reaches the beat whose column it hit.
            shown = shown == &grid ? &byGroup : &grid;
            drawOverview(picture, chart.glyphs(), *shown, title);
            chart.showPicture(picture);
            continue;
        }
        // Other keys, and left clicks outside the grid, keep waiting.
        if (event.event != kLeftPress) continue;
        if (std::optional<CellRef> cell = at.cellAt(event.x, event.y))
            return {OverviewOutcome::Kind::Correct, pageForCell(*shown, *cell, store.recordSeconds)};
    }
}

}  // namespace tracemark
