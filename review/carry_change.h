#pragma once
// Carrying a lead-1 fix to every lead ("p" in the correction and the beat view).
//
// A beat is a lead-1 mark. When the operator adds a missed beat on lead 1,
// the other leads have no mark for it; when he removes an extra one, the
// other leads keep marks for a beat that is gone. Carrying the change does on
// every other lead what the calculation would have done:
//
// - after a lead-1 mark was added at t: every other lead with no mark within
//   kBeatPairingMs of t gets the mark the calculation gives a beat at t: the
//   sample with the largest value within t +- kCarrySearchHalfWidthMs msec
//   (the earliest of equal maxima; samples outside the recording are not
//   looked at), unless the lead already has a mark within kCarryDuplicateMs of it;
// - after a lead-1 mark was removed at t: on every other lead, the mark the
//   doubtful rule would have paired with that beat (the nearest mark within
//   kBeatPairingMs of t that is not nearer to another beat) is removed.
//
// Added marks go into a row the lead leaves empty, or else into one new row
// that all the leads share, so one carried beat takes at most one row.

#include <cstdint>
#include <string>

#include "peaks/mark_history.h"
#include "recording/store.h"

namespace tracemark {

inline constexpr int32_t kCarrySearchHalfWidthMs = 100;  // as the calculation searches around a beat
inline constexpr float kCarryDuplicateMs = 50.0f;        // as the calculation thins duplicates

/// What a change of one lead did to its marks, read from the column before and after.
struct LeadChange {
    enum class Kind { None, Added, Removed, Moved, Several } kind = Kind::None;
    float timeMs = 0;  // the mark added or removed; for a move, where it went
    float fromMs = 0;  // for a move, where it was
};
LeadChange leadChangeOf(const MarkChange& change);

/// How many leads a carried change changed, and how many it could not (no row left).
struct CarryCount {
    int32_t changed = 0;
    int32_t tableFull = 0;
};

/// Puts a mark at timeMs on lead: into the lead's first empty row of
/// 1..peakRowCount, else into a new row (peakRowCount grows by one), then
/// sorts the lead's rows. False, with nothing changed, when all 200 rows are
/// in use and none is empty on the lead.
bool putMark(PeakTable& peakR, int32_t& peakRowCount, int32_t lead, float timeMs);

/// The mark the calculation gives lead for a beat at beatMs: the first sample
/// of the largest value within beatMs +- 100 msec, inside 1..sampleCount; 0
/// when no sample lies there.
float calculatedMarkNear(const WaveTable& wave, int32_t sampleCount, int32_t lead, float beatMs);

/// Adds the marks of a lead-1 beat added at beatMs to leads 2..leadCount (see above).
CarryCount carryAddedBeat(PeakTable& peakR, int32_t& peakRowCount, int32_t leadCount, const WaveTable& wave,
                          int32_t sampleCount, float beatMs);
/// Removes from leads 2..leadCount the marks of the lead-1 beat removed at
/// beatMs; the beats are the lead-1 marks left in the table.
CarryCount carryRemovedBeat(PeakTable& peakR, int32_t peakRowCount, int32_t leadCount, float beatMs);

/// The "p" key: carries the latest lead-1 change still in history to the
/// other leads of the store's table, as one step of history (each lead's
/// change with pageIndex), and returns the operator's note of what it did.
std::string carryLatestLeadOneChange(RecordingStore& store, MarkHistory& history, int32_t pageIndex);

}  // namespace tracemark
