#pragma once
// Doubtful marks: which marks of the peakR table need a look.
//
// One rule, used by every view that points the operator at marks (the
// correction's Tab keys and status line, the overview grid, the CSV export):
//
// - The beats are the marks of lead 1 in time order, numbered from 1.
// - Each mark of a lead L >= 2 is paired with the nearest beat within
//   kBeatPairingMs (of two beats equally near, the earlier); its delay is the
//   mark's time minus the beat's time. A lead-1 mark is its own beat, delay 0.
// - A mark of a lead L >= 2 is doubtful when it has no beat within
//   kBeatPairingMs, when another mark of lead L has the same beat, or when its
//   delay differs from the median delay of the paired marks of lead L by more
//   than kDelayToleranceMs.
// - A lead-1 mark is doubtful when its interval to the previous lead-1 mark is
//   less than kShortIntervalFactor or more than kLongIntervalFactor times the
//   median interval of lead 1. The first beat has no interval and never is.
// - A beat is doubtful for lead L >= 2 when lead L has no mark within
//   kBeatPairingMs of it (a mark paired with a nearer beat still counts).
// - A correction page (lead, windowStart) shows the times windowStart + 1 to
//   windowStart + 1000 of its lead (as the page draws them); it is doubtful
//   when it shows a doubtful mark of its lead or a beat doubtful for its lead.
//   Pages overlap by half, so each doubtful mark or beat is shown on up to two
//   pages; its "stop" is the first of them in page order, and the Tab keys go
//   from stop to stop.
//
// "Within" includes the limit: a mark exactly 150 msec from a beat is paired.
// Only rows 1 to peakRowCount are looked at; 0 is an empty row. The review is
// a snapshot: after any change of the table, make a new one.

#include <cstdint>
#include <vector>

#include "recording/store.h"

namespace tracemark {

inline constexpr float kBeatPairingMs = 150.0f;      // a mark this near a beat belongs to it
inline constexpr float kDelayToleranceMs = 20.0f;    // allowed distance of a delay from its lead's median
inline constexpr float kShortIntervalFactor = 0.6f;  // of lead 1's median beat interval
inline constexpr float kLongIntervalFactor = 1.6f;   // of lead 1's median beat interval

inline constexpr int32_t kNoBeat = 0;

/// Why a mark is doubtful; a mark may have several reasons (bitwise or).
enum DoubtReason : uint32_t {
    kNotDoubtful = 0,
    kDelayOutlier = 1u << 0,   // lead >= 2: delay more than 20 msec from the lead's median
    kSharedBeat = 1u << 1,     // lead >= 2: another mark of the lead has the same beat
    kNoBeatNear = 1u << 2,     // lead >= 2: no beat within 150 msec
    kShortInterval = 1u << 3,  // lead 1: interval to the previous beat under 0.6 x median
    kLongInterval = 1u << 4,   // lead 1: interval to the previous beat over 1.6 x median
};

/// One mark of one lead, as the rule sees it.
struct MarkReview {
    int32_t row = 0;                  // its row in the peakR table
    float timeMs = 0;                 // its time (the peakR value)
    int32_t beat = kNoBeat;           // 1-based beat number (lead-1 mark in time order), kNoBeat if none
    float delayMs = 0;                // timeMs minus the beat's time; 0 without a beat
    uint32_t reasons = kNotDoubtful;  // DoubtReason bits

    bool doubtful() const { return reasons != kNotDoubtful; }
};

/// One lead's marks and beats.
struct LeadReview {
    std::vector<MarkReview> marks;   // in time order; of equal times the lower row first
    std::vector<bool> beatDoubtful;  // [b - 1]: beat b has no mark of this lead within 150 msec
                                     // (all false for lead 1)
    bool hasMedian = false;          // lead >= 2: some mark is paired; lead 1: two beats or more
    float medianMs = 0;              // lead >= 2: median delay; lead 1: median beat interval
};

/// The rule applied to a whole table. Leads are 1 to leadCount.
class DoubtfulReview {
public:
    DoubtfulReview() = default;

    int32_t leadCount() const { return static_cast<int32_t>(leads_.size()); }
    int32_t beatCount() const { return static_cast<int32_t>(beats_.size()); }
    /// Time in msec of beat b, 1 <= b <= beatCount().
    float beatTime(int32_t b) const { return beats_.at(static_cast<std::size_t>(b - 1)); }
    /// lead 1 to leadCount().
    const LeadReview& lead(int32_t lead) const { return leads_.at(static_cast<std::size_t>(lead - 1)); }
    /// The review of the mark in row of lead, or nullptr when that row holds no
    /// mark (0) or is past peakRowCount.
    const MarkReview* markAtRow(int32_t lead, int32_t row) const;
    /// Whether beat b is doubtful for lead (always false for lead 1).
    bool beatDoubtful(int32_t lead, int32_t b) const;

    /// Whether the correction page of lead starting after windowStart shows a
    /// doubtful mark of lead or a beat doubtful for lead. False for a lead out
    /// of range.
    bool pageDoubtful(int32_t lead, int32_t windowStart) const;
    /// The stops of the Tab keys: the page index (as selectPage counts them,
    /// from 0 at the first page of lead 1, 2 * recordSeconds pages per lead)
    /// of the first page showing each doubtful mark and each doubtful beat,
    /// ascending, each page once. Marks and beats that no page shows (before
    /// 1 msec or past the last page) have no stop.
    std::vector<int32_t> doubtfulPages(int32_t recordSeconds) const;

    /// Whether a mark or a beat would count: any doubtful mark in any lead or
    /// any beat doubtful for some lead.
    bool anyDoubtful() const;

private:
    friend DoubtfulReview reviewMarks(const PeakTable&, int32_t, int32_t);
    std::vector<float> beats_;
    std::vector<LeadReview> leads_;
};

/// Applies the rule to rows 1 to peakRowCount of leads 1 to leadCount.
DoubtfulReview reviewMarks(const PeakTable& peakR, int32_t peakRowCount, int32_t leadCount);

/// The page index (from 0) of the first correction page that shows timeMs,
/// or -1 when no page of a recording of recordSeconds shows it. Pages of one
/// lead are 0 to 2 * recordSeconds - 1; add the lead's offset for a page index.
int32_t firstPageShowing(float timeMs, int32_t recordSeconds);

/// The page index (from 0, over all leads) of the page of lead starting after
/// windowStart, as selectPage counts them.
int32_t pageIndexOf(int32_t lead, int32_t windowStart, int32_t recordSeconds);

}  // namespace tracemark
