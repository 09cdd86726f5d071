// The groups of activation sequence in the overview and under the main chart.
// Sections: colours and order; the row under the grid; the legend's list; the
// line under the main chart.

#include "review/overview_groups.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "answers/fixed_text.h"
#include "chart/orientation.h"
#include "peaks/activation.h"

namespace tracemark {

namespace {

constexpr uint32_t kUniqueFrame = 0x808080;
constexpr uint32_t kDarkText = 0x000000;
constexpr uint32_t kLightText = 0xFFFFFF;

struct GroupPaint {
    uint32_t fill, text;
};

// Moves red to the low byte and blue to the third, so palette entries can be written as 0xRRGGBB.
uint32_t bgr(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

// The Okabe-Ito palette without its black: distinct for the colour-blind too.
// Dark text on the light colours, light text on the dark ones.
const std::array<GroupPaint, 7> kGroupPaints = {{
    {bgr(0xE69F00), kDarkText},   // orange
    {bgr(0x56B4E9), kDarkText},   // sky blue
    {bgr(0x009E73), kDarkText},   // bluish green
    {bgr(0xF0E442), kDarkText},   // yellow
    {bgr(0x0072B2), kLightText},  // blue
    {bgr(0xD55E00), kLightText},  // vermilion
    {bgr(0xCC79A7), kDarkText},   // reddish purple
}};

const GroupPaint& paintOf(int32_t group) {
    // Groups count from 1, and past the seventh the colours repeat: group 8 paints like group 1.
    return kGroupPaints[static_cast<std::size_t>(group - 1) % kGroupPaints.size()];
}

/// text with its top-left corner at (x, y) in a line box of height lineHeight.
void drawTextAt(PixelCanvas& canvas, const GlyphImage& image, int x, int y, int lineHeight, uint32_t color) {
    canvas.setColor(color);
    // The image is centred vertically in the line box.
    canvas.drawGlyphs(x, y + (lineHeight - image.height) / 2, image);
}

/// A frame one pixel thick just inside the rectangle.
void drawThinFrame(PixelCanvas& canvas, int x, int y, int width, int height) {
    canvas.fillRect(x, y, width, 1);
    canvas.fillRect(x, y + height - 1, width, 1);
    canvas.fillRect(x, y, 1, height);
    canvas.fillRect(x + width - 1, y, 1, height);
}

int32_t earliestLeadOf(const OverviewGrid& grid, int32_t group) {
    // at throws for a group number the grid holds no earliest lead for.
    return grid.groupEarliestLead.at(static_cast<std::size_t>(group - 1));
}

}  // namespace

// ---------------------------------------------------------------- colours and order

uint32_t groupColor(int32_t group) { return paintOf(group).fill; }

OverviewGrid sortedByGroup(const OverviewGrid& grid) {
    const auto beats = static_cast<std::size_t>(grid.beatCount());
    std::vector<std::size_t> columns(beats);
    // Columns start in time order. stable_sort then orders them by group with unique beats last,
    // keeping time order within a group. For example, groups 2, 0, 1, 2 give the columns in the
    // order 3rd, 1st, 4th, 2nd.
    std::iota(columns.begin(), columns.end(), 0);
    if (grid.beatGroup.size() == beats) {
        // Unique beats (group 0) after every group.
        auto rank = [&grid](std::size_t c) {
            const int32_t g = grid.beatGroup[c];
            return g == kUniqueBeat ? INT32_MAX : g;
        };
        std::stable_sort(columns.begin(), columns.end(),
                         [&rank](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    }
    // The copy keeps counts, delays and lead names. Only beatMs, beatGroup and each lead's cells
    // are permuted, all by the same column map.
    OverviewGrid sorted = grid;
    sorted.byGroup = true;
    for (std::size_t to = 0; to < beats; ++to) {
        const std::size_t from = columns[to];
        sorted.beatMs[to] = grid.beatMs[from];
        if (grid.beatGroup.size() == beats) sorted.beatGroup[to] = grid.beatGroup[from];
        for (std::size_t lead = 0; lead < static_cast<std::size_t>(grid.leadCount); ++lead)
            sorted.cells[lead * beats + to] = grid.cells[lead * beats + from];
    }
    return sorted;
}

std::string groupOrderKeyText(bool byGroup) {
    // The hint names what the next Tab does, so it flips with byGroup.
    return byGroup ? "Tab: 時刻の順に戻す" : "Tab: 群の順に並べる";
}

// ---------------------------------------------------------------- the row under the grid

void drawGroupRow(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
                  const OverviewGrid& grid) {
    // Drawn only when every column has a group entry.
    if (grid.beatGroup.size() != static_cast<std::size_t>(at.beats) || at.beats == 0) return;
    const int margin = std::max(1, at.unit / 8);
    // The row sits in the unit-high band under the grid, inset by a margin at top and bottom. Unit
    // 16 gives a margin of 2 and a row 12 pixels high.
    const int top = at.gridTop + at.gridHeight + margin, height = at.unit - 2 * margin;
    const int gapUnit = std::max(1, at.unit / 16);
    // The row's name, where the lead numbers stand.
    const GlyphImage name = glyphs.render("群", at.unit);
    drawTextAt(canvas, name, at.gridLeft - at.unit / 2 - name.width, at.gridTop + at.gridHeight, at.unit,
               kLightText);
    for (int beat = 1; beat <= at.beats; ++beat) {
        const int left = at.columnEdge(beat - 1), columnWidth = at.columnEdge(beat) - left;
        // The same gap rule as drawCells, so each box lines up with its column.
        const int width = columnWidth - (columnWidth > 4 * gapUnit ? gapUnit : 0);
        const int32_t group = grid.beatGroup[static_cast<std::size_t>(beat - 1)];
        if (group == kUniqueBeat) {
            canvas.setColor(kUniqueFrame);
            drawThinFrame(canvas, left, top, width, height);
        } else {
            canvas.setColor(groupColor(group));
            canvas.fillRect(left, top, width, height);
        }
    }
    // Each run of columns of one group is named where its name fits.
    for (int first = 1; first <= at.beats;) {
        const int32_t group = grid.beatGroup[static_cast<std::size_t>(first - 1)];
        int last = first;
        while (last < at.beats && grid.beatGroup[static_cast<std::size_t>(last)] == group) ++last;
        // Two pixels are held back from the run's width so a label keeps off the run's edges.
        const int left = at.columnEdge(first - 1), width = at.columnEdge(last) - left - 2;
        std::vector<std::string> names;
        if (group == kUniqueBeat) {
            names = {groupName(kUniqueBeat)};
        } else {
            names = {groupName(group) + " 誘導" + std::to_string(earliestLeadOf(grid, group)),
                     std::to_string(group)};
        }
        // For a group, the name with its earliest lead is tried first, then the bare number. A run
        // too narrow for every text is left unnamed.
        for (const std::string& text : names) {
            const GlyphImage image = glyphs.render(text, height);
            if (image.width > width) continue;
            // Adding back the two held pixels centres the text over the whole run.
            drawTextAt(canvas, image, left + (width + 2 - image.width) / 2, top, height,
                       group == kUniqueBeat ? kLightText : paintOf(group).text);
            break;
        }
        first = last + 1;
    }
}

// ---------------------------------------------------------------- the legend's list

void drawGroupLegend(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
                     const OverviewGrid& grid, int top) {
    const int u = at.unit;
    const int x = at.legendLeft, labelX = x + u + u / 4;
    const int groups = static_cast<int>(grid.groupEarliestLead.size());
    const bool anyUnique = std::count(grid.beatGroup.begin(), grid.beatGroup.end(), kUniqueBeat) > 0;
    int y = top + u / 2;
    // The number of lines that fit from the heading to the canvas bottom, less one.
    const int rows = (at.height - y) / u - 1;  // under the heading
    if (rows < 1 || (groups == 0 && !anyUnique)) return;
    drawTextAt(canvas, glyphs.render("最早誘導", u), x, y, u, kLightText);
    const int entries = groups + (anyUnique ? 1 : 0);
    // When the entries overflow, one line is kept for the count of the rest. For example, 5 rows,
    // 8 groups and unique beats show groups 1-4 and a line counting 4 more. The unique entry
    // appears only when every group fits.
    const int shownGroups = entries <= rows ? groups : std::max(0, rows - 1);
    for (int g = 1; g <= shownGroups; ++g) {
        y += u;
        canvas.setColor(groupColor(g));
        // Each swatch is inset a pixel at top and bottom and carries its group number in the
        // palette's text colour.
        canvas.fillRect(x, y + 1, u, u - 2);
        const GlyphImage number = glyphs.render(std::to_string(g), u - 2);
        drawTextAt(canvas, number, x + (u - number.width) / 2, y + 1, u - 2, paintOf(g).text);
        drawTextAt(canvas, glyphs.render("誘導" + std::to_string(earliestLeadOf(grid, g)), u), labelX, y, u,
                   kLightText);
    }
    if (shownGroups < groups) {
        drawTextAt(canvas, glyphs.render("他" + std::to_string(groups - shownGroups) + "群", u), x, y + u, u,
                   kLightText);
    } else if (anyUnique) {
        y += u;
        canvas.setColor(kUniqueFrame);
        drawThinFrame(canvas, x, y + 1, u, u - 2);
        drawTextAt(canvas, glyphs.render(groupName(kUniqueBeat), u), labelX, y, u, kLightText);
    }
}

// ---------------------------------------------------------------- the line under the main chart

std::string activationGroupsLine(const RecordingStore& store) {
    const DoubtfulReview review = reviewMarks(store);
    // An empty line tells writeActivationGroupsRow to write nothing.
    if (review.beatCount() == 0) return "";
    const SequenceGroups groups = groupBySequence(summariseActivation(review));
    std::vector<std::string> parts;
    for (const SequenceGroup& group : groups.groups)
        parts.push_back("  " + groupName(group.number) + " " + std::to_string(group.beats.size()) +
                        "拍（最早 誘導" + std::to_string(group.earliestLead) + "）");
    if (!groups.uniqueBeats.empty())
        parts.push_back("  " + groupName(kUniqueBeat) + " " + std::to_string(groups.uniqueBeats.size()) +
                        "拍");
    // Whole groups only: the ones that do not fit are counted at the end.
    constexpr int kColumns = kCanvasWidth / (kTextLineHeight / 2);
    // rest is reserved with the total part count, whose digits are never fewer than any later
    // count, so the overflow note fits after the parts already placed.
    const std::string rest = "  他 " + std::to_string(parts.size()) + "件";
    std::string line = " 興奮順序のグループ " + std::to_string(groups.groups.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string more = "  他 " + std::to_string(parts.size() - i) + "件";
        // The last part needs no room for the note; every earlier one reserves it.
        const int wanted =
            displayColumns(line + parts[i]) + (i + 1 < parts.size() ? displayColumns(rest) : 0);
        if (wanted > kColumns) return line + more;
        line += parts[i];
    }
    return line;
}

void writeActivationGroupsRow(const RecordingStore& store, ChartWindow& window) {
    const std::string line = activationGroupsLine(store);
    if (!line.empty()) window.writeLineAtRow(kActivationGroupsRow, line);
}

}  // namespace tracemark
