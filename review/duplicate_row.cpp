/*
 * Finds the lead-1 mark that the review flags as a duplicate within a page's time span. It then
 * empties that mark's row of the peakR table on every lead, as one undoable step, and returns a
 * note for the chart.
 */
#include "review/duplicate_row.h"

#include <utility>
#include <vector>

#include "review/correction.h"

namespace tracemark {

namespace {

constexpr const char* kDuplicateRemoved = "2回検出された拍の印を、全誘導の行ごと消しました。";
constexpr const char* kNoDuplicate = "このページに2回検出された拍の印はありません。";

}  // namespace

int32_t duplicateRowOnPage(const DoubtfulReview& review, const CorrectionPage& page) {
    if (review.leadCount() < 1) return 0;
    // Only lead 1 is searched, whatever the page's lead. The first flagged mark in lead-1 order
    // whose time lies in the page's span, both ends included, wins.
    for (const MarkReview& mark : review.lead(1).marks)
        if ((mark.reasons & kDuplicate) && mark.timeMs >= static_cast<float>(pageFirstMs(page.windowStart)) &&
            mark.timeMs <= static_cast<float>(pageLastMs(page.windowStart)))
            return mark.row;
    return 0;
}

void removeRowOnAllLeads(RecordingStore& store, MarkHistory& history, int32_t row, int32_t pageIndex) {
    std::vector<MarkChange> changes;
    // Every lead is snapshotted before any edit, so the single committed step holds each lead's
    // earlier state.
    for (int32_t lead = 1; lead <= store.leadCount; ++lead)
        changes.push_back(MarkHistory::begin(store, lead, pageIndex));
    for (int32_t lead = 1; lead <= store.leadCount; ++lead) {
        store.peakR(row, lead) = 0.0f;
        sortLeadMarks(store.peakR, store.peakRowCount, lead);
    }
    store.peakRUnsaved = true;
    history.commitStep(std::move(changes), store);
}

std::string removeDuplicateOnPage(RecordingStore& store, MarkHistory& history, const CorrectionPage& page,
                                  int32_t pageIndex) {
    const int32_t row = duplicateRowOnPage(reviewMarks(store), page);
    if (row == 0) return kNoDuplicate;
    removeRowOnAllLeads(store, history, row, pageIndex);
    return kDuplicateRemoved;
}

}  // namespace tracemark
