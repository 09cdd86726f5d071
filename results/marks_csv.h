#pragma once
// The marks as a CSV table for other tools (pandas, R, a spreadsheet): one row
// per mark, with its beat, delay and whether it is doubtful.

#include <string>

#include "peaks/doubtful.h"

namespace tracemark {

/// The exact bytes of the CSV of a review of the peakR table. The header is
/// "beat,lead,time_ms,beat_ms,delay_ms,doubtful"; then, beat by beat in time
/// order (numbered from 1) and lead by lead, one row per mark paired with the
/// beat, or one row with time_ms and delay_ms empty when the lead has none;
/// last, the marks with no beat, lead by lead in time order, with beat,
/// beat_ms and delay_ms empty. doubtful is 1 or 0: for a beat without a mark,
/// whether the rule counts the beat doubtful for the lead. Numbers are
/// written in the fewest digits that read back as the same 32-bit value
/// ("1234", "833.3333"). UTF-8, commas, "\n" line ends, no padding.
std::string formatMarksCsv(const DoubtfulReview& review);

}  // namespace tracemark
