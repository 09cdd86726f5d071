#pragma once
// Undo and redo of the mark changes made in one correction.
//
// A change of a mark touches one lead's column (the press and the sort that
// follows it) and may open a row, so the history keeps, for every change, that
// column and the row count before and after it: taking a change back or doing
// it again puts the table back exactly as it was, bit for bit.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "recording/store.h"

namespace tracemark {

/// One change of the marks of one lead, as the history keeps it.
struct MarkChange {
    int32_t pageIndex = 0;  // the correction page it was made on
    int32_t lead = 1;
    int32_t rowCountBefore = 0, rowCountAfter = 0;
    std::array<float, kMaxPeakRows> before{}, after{};  // rows 1 to 200 of the lead
    bool unsavedBefore = false;                         // the table's unsaved flag before the change
    bool withPrevious = false;  // part of one step with the change before it (a row taken off every lead)
};

/// The changes made so far, and those taken back that can be done again.
class MarkHistory {
public:
    /// Takes lead's column and the row count as they are before a change.
    static MarkChange begin(const RecordingStore& store, int32_t lead, int32_t pageIndex);
    /// Completes change with the table as it is after the change and keeps it;
    /// the changes taken back can no longer be done again.
    void commit(MarkChange change, const RecordingStore& store);

    /// Takes the latest change back (the table and its unsaved flag as they
    /// were before it), with the changes it makes one step with; returns its
    /// page index, or nullopt when there is none.
    std::optional<int32_t> undo(RecordingStore& store);
    /// Does the latest change taken back again (the table is then unsaved),
    /// with the changes it makes one step with; returns its page index, or
    /// nullopt when there is none.
    std::optional<int32_t> redo(RecordingStore& store);

    std::size_t undoable() const { return done_.size(); }
    std::size_t redoable() const { return undone_.size(); }

private:
    std::vector<MarkChange> done_, undone_;
};

}  // namespace tracemark
