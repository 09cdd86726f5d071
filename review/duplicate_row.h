#pragma once
// Taking away a beat marked twice with one key: the row of the duplicate
// lead-1 mark (peaks/doubtful.h) goes on every lead, as one change that one
// undo takes back.

#include <cstdint>
#include <string>

#include "peaks/doubtful.h"
#include "peaks/mark_history.h"
#include "peaks/page_geometry.h"
#include "recording/store.h"

namespace tracemark {

/// The row of the earliest lead-1 mark the review calls a duplicate that the
/// page (of any lead) shows; 0 when the page shows none.
int32_t duplicateRowOnPage(const DoubtfulReview& review, const CorrectionPage& page);

/// Empties row on every lead and sorts each lead's marks (empty rows last), so
/// the row count stays as a press's removal leaves it; kept in history as one
/// change made on pageIndex.
void removeRowOnAllLeads(RecordingStore& store, MarkHistory& history, int32_t row, int32_t pageIndex);

/// The "d" key of the correction on page (pageIndex as selectPage counts): removes
/// the row of the page's duplicate mark and returns the note that says so, or
/// the note that the page has none.
std::string removeDuplicateOnPage(RecordingStore& store, MarkHistory& history, const CorrectionPage& page,
                                  int32_t pageIndex);

}  // namespace tracemark
