#pragma once
// The beats' groups of activation sequence (peaks/activation.h) where the
// operator looks: the row of groups under the overview's grid, the overview's
// columns sorted by group, the list of the groups' earliest leads beside the
// legend, and the line under the main chart that counts the groups.

#include <string>

#include "platform/canvas.h"
#include "platform/glyphs.h"
#include "platform/windows.h"
#include "recording/store.h"
#include "review/overview.h"

namespace tracemark {

/// The colour (0x00BBGGRR) of group g (from 1) in the row of groups: a palette
/// of seven colours told apart by the colour-blind, then again from the first.
uint32_t groupColor(int32_t group);

/// The grid with its columns in group order: group 1's beats, then group 2's, ...,
/// the unique beats last; each group's in time order.
OverviewGrid sortedByGroup(const OverviewGrid& grid);

/// The row under the grid: a cell in its group's colour under every column (a
/// grey frame for a unique beat); over each run of columns of one group its
/// name and earliest lead ("1群 誘導3"), or its number alone, where it fits.
void drawGroupRow(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
                  const OverviewGrid& grid);

/// Under the legend, from row top down: each group's colour and number with its
/// earliest lead, as many as fit (the last row then counts the rest).
void drawGroupLegend(PixelCanvas& canvas, const GlyphSource& glyphs, const OverviewLayout& at,
                     const OverviewGrid& grid, int top);

/// What the Tab key does next in the window: sort the columns by group, or back to time order.
std::string groupOrderKeyText(bool byGroup);

/// The line under the main chart that names the groups of the store's marks:
/// " 興奮順序のグループ 2  1群 40拍（最早 誘導3）  2群 5拍（最早 誘導7）  独自 1拍",
/// cut to the canvas's width; empty when the table has no beat.
std::string activationGroupsLine(const RecordingStore& store);

/// Writes activationGroupsLine at its row under the main chart, when there is one.
void writeActivationGroupsRow(const RecordingStore& store, ChartWindow& window);

}  // namespace tracemark
