#pragma once
// From marks to answers: how each beat activates the leads, the beats grouped
// by the order of that activation, and each lead's cycle lengths.
//
// Pure functions of a review of the peakR table (peaks/doubtful.h), so that
// they see the beats, the pairing of marks with beats and the doubtful marks
// exactly as the correction, the overview and the export do:
//
// - A beat is a lead-1 mark, numbered from 1 in time order. Each lead's mark of
//   a beat is the lead's mark paired with it (of two, the nearer: the cell the
//   overview shows); lead 1's mark is the beat itself.
// - Per beat: the earliest and the latest lead by mark time (of equal times the
//   lower lead number), the total activation time (latest minus earliest mark;
//   leads without a mark are left out and counted), the activation order (the
//   leads by mark time, of equal times the lower lead first), the cycle length
//   on lead 1 (the interval from the previous beat; none for the first beat).
//   Doubtful marks are used, and counted per beat, so that a reader can leave
//   the beats that have them out.
// - Groups by activation sequence: a beat's delay vector is each lead's delay
//   after lead 1 (its mark minus the beat). Two vectors differ by the median,
//   over the leads 2.. both have, of the absolute differences of their delays
//   (two beats with no such lead are alike when neither has any, else they do
//   not compare). Beats within kSequenceToleranceMs of each other form a group:
//   repeatedly, the beat with the most ungrouped beats within the tolerance
//   founds a group with them; each group's template is the median delay of
//   every lead over its beats; each beat then joins the group whose template is
//   nearest, when within the tolerance. A group needs kMinSequenceGroupBeats;
//   a beat in none is unique. Groups are numbered by size, the largest 1 (of
//   equal size, the one with the earlier first beat first).
// - Cycle lengths per lead: the intervals between the lead's consecutive marks
//   (every mark of the lead, whether paired with a beat or not), their mean, their
//   standard deviation (n - 1) and the dominant one: the most frequent
//   multiple of kCycleBinMs the intervals round to (of equally frequent, the
//   shorter).
//
// Why 10 msec: one lead's mark of one rhythm moves by a few msec from beat to
// beat (the largest value of a rounded peak, sampled every msec), so a beat of
// the same sequence lies within a few msec of its group on most leads, while
// a beat from another site (an ectopic beat, pacing from another catheter)
// shifts most leads by tens of msec. 10 msec is half of what the doubtful rule
// lets one lead's delay stray before it asks for a look (kDelayToleranceMs),
// and as a median over the leads it is not moved by one or two wrong marks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peaks/doubtful.h"

namespace tracemark {

inline constexpr float kSequenceToleranceMs = 10.0f;  // median difference of delays within a group
inline constexpr int32_t kMinSequenceGroupBeats = 2;  // beats a group needs; fewer are unique
inline constexpr float kCycleBinMs = 5.0f;            // the dominant cycle length's bins
inline constexpr int32_t kUniqueBeat = 0;             // the group of a beat in no group

/// One beat across the leads.
struct BeatActivation {
    int32_t beat = 0;                            // 1-based
    float timeMs = 0;                            // the lead-1 mark
    int32_t shapeGroup = 0;                      // the doubtful rule's lead-1 shape group, from 1
    std::vector<std::optional<float>> delaysMs;  // [L - 1]: lead L's mark minus the beat; none: no mark
    std::vector<bool> doubtful;  // [L - 1]: some mark of lead L paired with the beat is doubtful
    int32_t earliestLead = 0, latestLead = 0;  // of equal times the lower lead
    float totalActivationMs = 0;               // latest minus earliest mark
    std::vector<int32_t> order;                // leads with a mark, by mark time
    std::optional<float> cycleLengthMs;        // from the previous beat on lead 1
    int32_t leadsMarked = 0, leadsMissing = 0, leadsDoubtful = 0;
};

struct ActivationSummary {
    int32_t leadCount = 0;
    std::vector<BeatActivation> beats;  // [b - 1]: beat b
};

/// Every beat of the review across its leads.
ActivationSummary summariseActivation(const DoubtfulReview& review);

/// How far apart two beats' delay vectors are (see above), in msec; infinity
/// when they share no lead but lead 1 and one of them has another lead.
float sequenceDistance(const BeatActivation& a, const BeatActivation& b);

/// Beats activated in one sequence.
struct SequenceGroup {
    int32_t number = 0;                                 // 1 = the largest
    std::vector<int32_t> beats;                         // ascending
    std::vector<std::optional<float>> templateDelayMs;  // [L - 1]: median delay; none: no beat has lead L
    int32_t earliestLead = 1;                           // least template delay (lead 1: 0); ties: lower lead
    double share = 0;                                   // of all beats
};

struct SequenceGroups {
    int32_t beatCount = 0;
    std::vector<SequenceGroup> groups;  // [g - 1]: group g
    std::vector<int32_t> beatGroup;     // [b - 1]: beat b's group, kUniqueBeat for none
    std::vector<int32_t> uniqueBeats;   // ascending
};

/// The beats of summary grouped by their activation sequence.
SequenceGroups groupBySequence(const ActivationSummary& summary, float toleranceMs = kSequenceToleranceMs);

/// Beat b's group (from 1), kUniqueBeat for a unique beat or a beat out of range.
int32_t groupOfBeat(const SequenceGroups& groups, int32_t beat);

/// A group's name for the operator: "1群", "2群", ...; "独自" for kUniqueBeat.
std::string groupName(int32_t group);

/// One lead's cycle lengths.
struct LeadCycleLengths {
    int32_t lead = 0;
    int32_t intervals = 0;      // consecutive marks - 1 (0 for fewer than two marks)
    float meanMs = 0;           // 0 without intervals
    std::optional<float> sdMs;  // from two intervals on
    float dominantMs = 0;       // 0 without intervals
};

/// Leads 1 to leadCount, in order.
std::vector<LeadCycleLengths> cycleLengths(const DoubtfulReview& review);

/// Everything above, made once for a view or a file.
struct ActivationAnalysis {
    ActivationSummary summary;
    SequenceGroups groups;
    std::vector<LeadCycleLengths> cycles;
};

ActivationAnalysis analyseActivation(const DoubtfulReview& review);

}  // namespace tracemark
