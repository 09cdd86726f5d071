/*
 * Records each mark edit as snapshots of one lead's peakR column and of the row count before and
 * after it, so undo and redo restore whole columns instead of reversing the edit. begin takes the
 * before-snapshot, the caller edits the store, and then commit or commitStep takes the
 * after-snapshot and pushes the change onto done_. undo and redo move changes between done_ and
 * undone_ and treat a run of joined changes as one step.
 */
#include "peaks/mark_history.h"

#include <utility>

#include "recording/edit_log.h"

namespace tracemark {

namespace {

// peakR rows are numbered from 1 and the array from 0, so row r goes to index r - 1.
void takeColumn(const PeakTable& peakR, int32_t lead, std::array<float, kMaxPeakRows>& column) {
    for (int32_t r = 1; r <= kMaxPeakRows; ++r) column[static_cast<std::size_t>(r - 1)] = peakR(r, lead);
}

void putColumn(PeakTable& peakR, int32_t lead, const std::array<float, kMaxPeakRows>& column) {
    for (int32_t r = 1; r <= kMaxPeakRows; ++r) peakR(r, lead) = column[static_cast<std::size_t>(r - 1)];
}

}  // namespace

MarkChange MarkHistory::begin(const RecordingStore& store, int32_t lead, int32_t pageIndex) {
    MarkChange change;
    change.pageIndex = pageIndex;
    change.lead = lead;
    change.rowCountBefore = store.peakRowCount;
    change.unsavedBefore = store.peakRUnsaved;
    takeColumn(store.peakR, lead, change.before);
    return change;
}

void MarkHistory::commit(MarkChange change, const RecordingStore& store) {
    change.rowCountAfter = store.peakRowCount;
    takeColumn(store.peakR, change.lead, change.after);
    // The column passed to the log is the one being overwritten: before here, after in undo, and
    // before again in redo.
    logColumnChange(store, ColumnChange::Edit, change.lead, change.before);
    done_.push_back(std::move(change));
    // A new edit made after an undo drops the changes that could have been redone.
    undone_.clear();
}

void MarkHistory::commitStep(std::vector<MarkChange> changes, const RecordingStore& store) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Only a step's first change is unjoined, which is where undo's chain stops; three changes
        // are stored as false, true, true.
        changes[i].joinedToPrevious = i > 0;
        commit(std::move(changes[i]), store);
    }
}

std::optional<int32_t> MarkHistory::undo(RecordingStore& store) {
    if (done_.empty()) return std::nullopt;
    MarkChange change = std::move(done_.back());
    done_.pop_back();
    putColumn(store.peakR, change.lead, change.before);
    store.peakRowCount = change.rowCountBefore;
    store.peakRUnsaved = change.unsavedBefore;
    logColumnChange(store, ColumnChange::Undo, change.lead, change.after);
    // When a step of three changes is undone, they are popped latest first, and the page returned
    // is that of the step's first change, the last one the recursion reaches.
    int32_t page = change.pageIndex;
    const bool joined = change.joinedToPrevious;
    undone_.push_back(std::move(change));
    // The rest of a step goes back with it, latest first.
    if (joined && !done_.empty()) return undo(store);
    return page;
}

std::optional<int32_t> MarkHistory::redo(RecordingStore& store) {
    if (undone_.empty()) return std::nullopt;
    MarkChange change = std::move(undone_.back());
    undone_.pop_back();
    putColumn(store.peakR, change.lead, change.after);
    store.peakRowCount = change.rowCountAfter;
    // Unlike undo, redo marks the table unsaved whatever unsavedBefore was.
    store.peakRUnsaved = true;
    logColumnChange(store, ColumnChange::Redo, change.lead, change.before);
    int32_t page = change.pageIndex;
    done_.push_back(std::move(change));
    // The rest of a step comes again with it, in the order it was made.
    if (!undone_.empty() && undone_.back().joinedToPrevious) redo(store);
    return page;
}

}  // namespace tracemark
