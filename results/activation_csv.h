#pragma once
// The activation of the beats as CSV tables for other tools (pandas, R, a
// spreadsheet): one row per beat, one per group of beats activated in one
// sequence, one per lead's cycle lengths (see peaks/activation.h for what each
// value is). UTF-8, commas, "\n" line ends, no padding; an empty field is a
// value that does not exist (no previous beat, no mark on a lead).
// Numbers are written in the fewest digits that read back as the same 32-bit
// value; shares, means and standard deviations are rounded first (4 and 2
// decimals).

#include <string>

#include "peaks/activation.h"

namespace tracemark {

/// The exact bytes of the per-beat table: the header
/// "beat,time_ms,group,shape_group,earliest_lead,latest_lead,total_activation_ms,
/// cycle_length_ms,leads_marked,leads_doubtful", then one row per beat in time order.
/// group is the group's number or "unique"; cycle_length_ms is empty for the first beat.
std::string formatBeatsSummaryCsv(const ActivationSummary& summary, const SequenceGroups& groups);

/// The exact bytes of the groups table: the header
/// "group,beats,share,earliest_lead,template_delay_ms_lead_1,...,template_delay_ms_lead_N"
/// (one column per lead), one row per group by its number, and last always the
/// row "unique" with its beats and share and the other fields empty.
std::string formatGroupsCsv(const SequenceGroups& groups, int32_t leadCount);

/// The exact bytes of the cycle lengths table: the header
/// "lead,intervals,mean_ms,sd_ms,dominant_ms", one row per lead; mean_ms and
/// dominant_ms are empty without intervals, sd_ms with fewer than two.
std::string formatCycleLengthsCsv(const std::vector<LeadCycleLengths>& cycles);

}  // namespace tracemark
