#pragma once
// Doubtful marks: which marks of the peakR table need a look, and why.
//
// One rule, used by every view that points the operator at marks (the
// correction's Tab keys, status line and page markers, the overview grid, the
// CSV export and its page list). It reads the table and, where it has it, the
// recording's lead 1 (for the size and the shape of each beat) and its length.
//
// - The beats are the marks of lead 1 in time order, numbered from 1.
// - Duplicates: of two lead-1 marks closer than kShortestBeatIntervalMs (two
//   rows with the same mark included) the smaller, or the later of two alike,
//   is one beat marked again (duplicate). A duplicate is not trusted and has no
//   interval; the other marks pass it over.
// - Size: a lead-1 mark's amplitude is the peak-to-peak of lead 1 within
//   kAmplitudeHalfWindowMs of it. The reference amplitude is the upper quartile
//   of the amplitudes of all lead-1 marks but the duplicates; a mark under
//   kSmallAmplitudeFactor of it is doubtful (small). A shape group (below) of
//   at least kMinGroupReferences marks, some of them small, whose intervals
//   from the mark before have a median of kShortIntervalFactor of the
//   reference interval (from the marks trusted so far) or more, is measured
//   against the upper quartile of its own amplitudes instead: ventricular beats
//   small in lead 1 are compared with each other, repolarisation waves and noise
//   (which come early) with the recording. The marks that are neither small nor
//   duplicates are *trusted*. Without the recording every mark but the
//   duplicates is trusted.
// - Intervals: the reference interval is the median interval between
//   consecutive trusted marks (untrusted marks between them skipped). A trusted
//   mark's interval runs from the previous trusted mark, an untrusted mark's from
//   the previous mark. Under kShortIntervalFactor of the reference it is short.
//   It is long when the stretch from the previous mark of any kind lasts over
//   kLongIntervalFactor of the reference and a beat may hide in it, and that
//   stretch is then a gap. A beat may hide where
//   lead 1 swings by kSmallAmplitudeFactor of the reference size or more, looked
//   for only where a hidden beat would keep kShortIntervalFactor of the
//   reference interval from the marks beside it (its swing reaching
//   kAmplitudeHalfWindowMs nearer): closer in lie the marks' own repolarisation
//   waves. Without the recording a beat may hide anywhere. The first beat has
//   no interval.
// - Shape groups: each trusted beat's lead-1 shape (kShapeHalfWindowMs around
//   the mark, mean removed) joins the group whose first member it correlates
//   with best, when at kShapeSimilarity or more; otherwise it starts a group.
//   Then the other beats do the same, except duplicates, which join the most
//   similar group. Flat shapes (no recording, or a flat lead) are alike and
//   unlike any other. The groups are formed once for the sizes and again with
//   the beats trusted after them.
// - Each mark of a lead L >= 2 is paired with the nearest beat within
//   kBeatPairingMs (of two beats equally near, the earlier); its delay is the
//   mark's time minus the beat's time. A lead-1 mark is its own beat, delay 0.
//   The reference delay of a mark is the median delay of the lead's marks paired
//   with trusted beats of the same shape group, when the group has at least
//   kMinGroupReferences of them; otherwise of all trusted beats; otherwise of
//   all paired marks. Its tolerance is kDelayToleranceMs, or, from at least
//   kMinSpreadReferences delays, kDelaySpreadFactor standard deviations of them
//   when that is more (estimated as kDeviationToSigma times their median
//   absolute deviation from the reference).
// - A mark of a lead L >= 2 is doubtful when it has no beat within
//   kBeatPairingMs, when another mark of lead L has the same beat, or, on a
//   trusted beat, when its delay differs from its reference by more than its
//   tolerance. (A mark on an untrusted beat waits for the beat's fix.)
// - A beat is doubtful for lead L >= 2 when lead L has no mark within
//   kBeatPairingMs of it (a mark paired with a nearer beat still counts).
// - Hidden beats: with the recording of two leads or more, between two
//   consecutive lead-1 marks (duplicates passed over) that are no gap, a time
//   at which more than half of the leads swing within kAmplitudeHalfWindowMs
//   at least as much as their own reference (the median swing within
//   kHiddenBeatHalfWindowMs of the trusted beats), each of them quiet (under
//   kSmallAmplitudeFactor of it) at most times looked at, may be an unmarked beat:
//   the time with the most such leads (of equal counts, the largest swings
//   against the references) is a gap of lead 1 with kHidden, 2 x
//   kAmplitudeHalfWindowMs long. Times within kHiddenClearMs of the marks are
//   not looked at: there lie the marks' own QRS on the other leads.
// - Boundary: with the recording, a lead-1 mark (no duplicate) whose
//   steepest fall of lead 1 within kBeatSearchHalfWindowMs (its beat, as the
//   detection found it on slopes fitted within each second, recomputed here as
//   a quadratic fit over 7 samples each side cut at the second) lies within
//   kBoundaryMs of a whole second is doubtful (boundary) when the fit over a
//   window that crosses the second falls less than kBoundarySlopeFactor as
//   steeply at it: the steepness came from the cut. It is not trusted.
// - Edge stops: with the recording, the stretches before the first lead-1 mark
//   and after the last one are gaps too when they last more than kEdgeGapFactor
//   of the reference interval and a beat may hide there (as above; the start
//   and the end of the recording are no beats): the calculation sets no mark
//   near the ends.
// - A correction page (lead, windowStart) shows the times windowStart + 1 to
//   windowStart + 1000 of its lead (as the page draws them). It is doubtful when
//   it shows a doubtful mark of its lead or a beat doubtful for its lead, or
//   when it shows some of a gap or one of its end marks (lead 1). Pages overlap
//   by half, so each doubtful mark or beat is shown on up to two pages; its
//   "stop" is the first of them in page order. Every page that shows some of a
//   gap is a stop, so that each beat missed in a long gap and the mark that
//   ends it are on a stop; a mark that is doubtful only for its long interval
//   has its gap's stops instead of its own. The Tab keys go from stop to stop.
//
// "Within" includes the limit: a mark exactly 200 msec from a beat is paired.
// Only rows 1 to peakRowCount are looked at; 0 is an empty row. The review is
// a snapshot: after any change of the table, make a new one.

#include <cstdint>
#include <string>
#include <vector>

#include "recording/store.h"

namespace tracemark {

// A mark this near a beat belongs to it: the calculation takes every lead's mark
// within 100 msec of the detected beat, so a lead's mark may lie 200 msec from lead 1's.
inline constexpr float kBeatPairingMs = 200.0f;
inline constexpr float kDelayToleranceMs = 20.0f;  // least allowed distance of a delay from its reference
// A group whose delays spread widely allows more: this many standard deviations
// (from the median absolute deviation, times kDeviationToSigma).
inline constexpr float kDelaySpreadFactor = 3.0f;
inline constexpr float kDeviationToSigma = 1.4826f;
inline constexpr int32_t kMinSpreadReferences = 8;     // delays a spread is estimated from
inline constexpr float kShortIntervalFactor = 0.6f;    // of lead 1's reference beat interval
inline constexpr float kLongIntervalFactor = 1.6f;     // of lead 1's reference beat interval
inline constexpr int32_t kAmplitudeHalfWindowMs = 60;  // the size of a beat: peak-to-peak this near its mark
inline constexpr float kReferenceAmplitudeQuantile = 0.75f;  // the reference size among the lead-1 marks
inline constexpr float kSmallAmplitudeFactor = 0.5f;         // of the reference size: small
inline constexpr int32_t kShapeHalfWindowMs = 60;            // a beat's shape: lead 1 this near its mark
inline constexpr float kShapeSimilarity = 0.8f;              // correlation of two shapes of one group
inline constexpr int32_t kMinGroupReferences = 3;  // delays a group needs for a reference of its own
inline constexpr float kEdgeGapFactor = 0.8f;      // of the reference interval: an edge gap
// Two lead-1 marks closer than this are one beat marked twice: no heart beats again this soon.
inline constexpr float kShortestBeatIntervalMs = 200.0f;
// A beat hiding between two marked ones (an interpolated ventricular beat small in lead 1):
// looked for from kHiddenClearMs after the earlier mark to kHiddenClearMs before the later one
// (past their QRS on every lead), as the fast swing of each lead within kAmplitudeHalfWindowMs
// of a time, against the lead's median swing within kHiddenBeatHalfWindowMs of the trusted beats.
inline constexpr float kHiddenClearMs = 200.0f;
inline constexpr int32_t kHiddenBeatHalfWindowMs = 100;
inline constexpr int32_t kHiddenStepMs = 10;  // the times looked at, this far apart
// The slopes are fitted within each second, so a fall near a whole second is judged from a
// window cut short there. A lead-1 mark whose steepest fall within kBeatSearchHalfWindowMs lies
// within kBoundaryMs of a whole second is a boundary mark when a window that crosses the second
// finds under kBoundarySlopeFactor of that fall there.
inline constexpr int32_t kBeatSearchHalfWindowMs = 100;  // the calculation's marks lie this near their beat
inline constexpr int32_t kBoundaryMs = 7;
inline constexpr int32_t kSlopeHalfWindowMs = 7;  // the fit's window: 7 samples on each side
inline constexpr float kBoundarySlopeFactor = 0.5f;

inline constexpr int32_t kNoBeat = 0;

/// Why a mark (or a gap) is doubtful; a mark may have several reasons (bitwise or).
enum DoubtReason : uint32_t {
    kNotDoubtful = 0,
    kDelayOutlier = 1u << 0,    // lead >= 2: delay farther from its reference than its tolerance
    kSharedBeat = 1u << 1,      // lead >= 2: another mark of the lead has the same beat
    kNoBeatNear = 1u << 2,      // lead >= 2: no beat within 200 msec
    kShortInterval = 1u << 3,   // lead 1: interval under 0.6 x the reference
    kLongInterval = 1u << 4,    // lead 1: interval over 1.6 x the reference
    kSmallAmplitude = 1u << 5,  // lead 1: under half the reference size
    kNoMarkForBeat = 1u << 6,   // lead >= 2: a beat with no mark of the lead (beats, not marks)
    kEdgeStart = 1u << 7,       // lead 1: a beat may hide before the first mark (gaps only)
    kEdgeEnd = 1u << 8,         // lead 1: a beat may hide after the last mark (gaps only)
    kDuplicate = 1u << 9,       // lead 1: the beat of the mark before, marked a second time
    kHidden = 1u << 10,         // lead 1: most leads swing between two beats like a beat (gaps only)
    kBoundary = 1u << 11,       // lead 1: steep only where the slope windows are cut at a whole second
};

/// The short codes of reasons, in bit order, joined by ';' ("small;short"); empty for none.
std::string reasonCodes(uint32_t reasons);

/// One mark of one lead, as the rule sees it.
struct MarkReview {
    int32_t row = 0;                  // its row in the peakR table
    float timeMs = 0;                 // its time (the peakR value)
    int32_t beat = kNoBeat;           // 1-based beat number (lead-1 mark in time order), kNoBeat if none
    float delayMs = 0;                // timeMs minus the beat's time; 0 without a beat
    uint32_t reasons = kNotDoubtful;  // DoubtReason bits
    float referenceMs = 0;            // lead >= 2: the reference delay; lead 1: the reference interval
    float toleranceMs = 0;            // lead >= 2: the allowed distance from the reference
    float intervalRatio = 0;          // lead 1: interval / reference interval (0 for the first beat)

    bool doubtful() const { return reasons != kNotDoubtful; }
};

/// A stretch of lead 1 where a beat may be missing.
struct GapReview {
    float fromMs = 0, toMs = 0;       // its ends: marks, or the recording's start (0) and end
    uint32_t reasons = kNotDoubtful;  // kLongInterval, kEdgeStart, kEdgeEnd or kHidden
    float intervalRatio = 0;          // kLongInterval: interval / reference interval
};

/// One lead's marks and beats.
struct LeadReview {
    std::vector<MarkReview> marks;   // in time order; of equal times the lower row first
    std::vector<bool> beatDoubtful;  // [b - 1]: beat b has no mark of this lead within 200 msec
                                     // (all false for lead 1)
    bool hasMedian = false;          // lead >= 2: some mark is paired; lead 1: two trusted beats or more
    float medianMs = 0;              // lead >= 2: median delay of the references; lead 1: reference interval
};

/// What a page shows that needs a look: a doubtful mark, a beat doubtful for
/// the page's lead, or a gap whose page it is.
struct PageFinding {
    float timeMs = 0;                    // the mark, the beat, or the middle of the gap
    uint32_t reasons = kNotDoubtful;     // DoubtReason bits (a gap's kLongInterval, not its mark's)
    float intervalRatio = 0;             // kShortInterval, kLongInterval: interval / reference interval
    float delayMs = 0, referenceMs = 0;  // kDelayOutlier: the delay and its reference
};

/// The operator's words for a finding, the reasons in bit order joined by "、":
/// 振幅が小さい, 間隔が短い 0.45倍, 間隔が長い 1.85倍, 遅れ +35 msec（基準 12）,
/// 同じ拍に2つ, 拍から離れている, この拍に印がない, 最初の印の前に拍があるかも,
/// 最後の印の後に拍があるかも, 同じ拍を2回検出（dで行ごと消せます）,
/// 印のない拍があるかも（他の誘導が振れている）, 1秒の境目でだけ急な傾き.
std::string findingText(const PageFinding& finding);

/// The rule's factors that were chosen by measuring annotated recordings. A
/// measurement may try others (tracemark-export --rule); the defaults are the
/// constants above.
struct ReviewTuning {
    float smallAmplitudeFactor = kSmallAmplitudeFactor;
    float longIntervalFactor = kLongIntervalFactor;
    float edgeGapFactor = kEdgeGapFactor;
};

/// What the rule reads besides the table.
struct ReviewRecording {
    const WaveTable* wave = nullptr;  // the recording (lead 1 is read); nullptr: the table alone
    int32_t sampleCount = 0;          // samples of the recording; 0: unknown (no edge stops)
    ReviewTuning tuning = {};         // the measured factors
    int32_t waveLeads = 1;            // leads 1 to waveLeads of wave hold the recording
};

/// The rule applied to a whole table. Leads are 1 to leadCount.
class DoubtfulReview {
public:
    DoubtfulReview() = default;

    int32_t leadCount() const { return static_cast<int32_t>(leads_.size()); }
    int32_t beatCount() const { return static_cast<int32_t>(beats_.size()); }
    /// Time in msec of beat b, 1 <= b <= beatCount().
    float beatTime(int32_t b) const { return beats_.at(static_cast<std::size_t>(b - 1)); }
    /// The lead-1 shape group of beat b (1 <= b <= beatCount()), numbered from 1
    /// in the order the groups were founded (by their first trusted beat).
    int32_t shapeGroup(int32_t b) const { return shapeGroups_.at(static_cast<std::size_t>(b - 1)) + 1; }
    /// lead 1 to leadCount().
    const LeadReview& lead(int32_t lead) const { return leads_.at(static_cast<std::size_t>(lead - 1)); }
    /// The gaps of lead 1 in time order.
    const std::vector<GapReview>& gaps() const { return gaps_; }
    /// The review of the mark in row of lead, or nullptr when that row holds no
    /// mark (0) or is past peakRowCount.
    const MarkReview* markAtRow(int32_t lead, int32_t row) const;
    /// Whether beat b is doubtful for lead (always false for lead 1).
    bool beatDoubtful(int32_t lead, int32_t b) const;

    /// Whether the correction page of lead starting after windowStart shows a
    /// doubtful mark of lead or a beat doubtful for lead, or is a gap's page.
    /// False for a lead out of range.
    bool pageDoubtful(int32_t lead, int32_t windowStart, int32_t recordSeconds) const;
    /// The same, for a recording long enough for every gap's page.
    bool pageDoubtful(int32_t lead, int32_t windowStart) const;
    /// What the page of lead starting after windowStart shows that needs a look,
    /// in time order.
    std::vector<PageFinding> pageFindings(int32_t lead, int32_t windowStart, int32_t recordSeconds) const;
    /// The stops of the Tab keys: the page index (as selectPage counts them,
    /// from 0 at the first page of lead 1, 2 * recordSeconds pages per lead)
    /// of the first page showing each doubtful mark and each doubtful beat, and
    /// of each gap's page, ascending, each page once. Marks and beats that no
    /// page shows (before 1 msec or past the last page) have no stop.
    std::vector<int32_t> doubtfulPages(int32_t recordSeconds) const;

    /// Whether a mark or a beat would count: any doubtful mark in any lead, any
    /// beat doubtful for some lead, or any gap.
    bool anyDoubtful() const;

private:
    friend DoubtfulReview reviewMarks(const PeakTable&, int32_t, int32_t, const ReviewRecording&);
    std::vector<float> beats_;
    std::vector<LeadReview> leads_;
    std::vector<GapReview> gaps_;
    std::vector<int32_t> shapeGroups_;  // [b - 1]: beat b's shape group, from 0
};

/// Applies the rule to rows 1 to peakRowCount of leads 1 to leadCount, with
/// what recording holds of the recording.
DoubtfulReview reviewMarks(const PeakTable& peakR, int32_t peakRowCount, int32_t leadCount,
                           const ReviewRecording& recording);
/// The same with the table alone: every beat trusted, one shape group, no edge stops.
DoubtfulReview reviewMarks(const PeakTable& peakR, int32_t peakRowCount, int32_t leadCount);
/// The same with the store's recording.
DoubtfulReview reviewMarks(const RecordingStore& store);

/// The page index (from 0) of the first correction page that shows timeMs,
/// or -1 when no page of a recording of recordSeconds shows it. Pages of one
/// lead are 0 to 2 * recordSeconds - 1; add the lead's offset for a page index.
int32_t firstPageShowing(float timeMs, int32_t recordSeconds);

/// The page (from 0, within a lead) of a gap: the page whose middle lies
/// nearest the gap's middle (the earlier of two), within the recordSeconds's pages.
int32_t gapPage(const GapReview& gap, int32_t recordSeconds);

/// The pages (from 0, within a lead) that show some of a gap, its end marks
/// included: the Tab keys stop on each of them, so that every beat missed in a
/// long gap and the mark that ends it are on a stop.
struct GapPages {
    int32_t first = 0, last = 0;
};
GapPages gapPages(const GapReview& gap, int32_t recordSeconds);

/// The page index (from 0, over all leads) of the page of lead starting after
/// windowStart, as selectPage counts them.
int32_t pageIndexOf(int32_t lead, int32_t windowStart, int32_t recordSeconds);

}  // namespace tracemark
