#pragma once
// The marks as a CSV table for other tools (pandas, R, a spreadsheet): one row
// per mark, with its beat, delay and whether it is doubtful.

#include <string>

#include "peaks/doubtful.h"

namespace tracemark {

/// The exact bytes of the CSV of a review of the peakR table. The header is
/// "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason"; then, beat by beat in time
/// order (numbered from 1) and lead by lead, one row per mark paired with the
/// beat, or one row with time_ms and delay_ms empty when the lead has none;
/// last, the marks with no beat, lead by lead in time order, with beat,
/// beat_ms and delay_ms empty. doubtful is 1 or 0: for a beat without a mark,
/// whether the rule counts the beat doubtful for the lead. reason is the
/// codes of the reasons, ';'-separated (reasonCodes), empty for none. Numbers are
/// written in the fewest digits that read back as the same 32-bit value
/// ("1234", "833.3333"). UTF-8, commas, "\n" line ends, no padding.
std::string formatMarksCsv(const DoubtfulReview& review);

/// The exact bytes of the list of the pages the Tab keys visit, in their
/// order, for a recording of recordSeconds: the header
/// "page,lead,start_ms,end_ms,reasons", then one row per page: its number
/// within its lead from 1 (as the correction's status line counts them), its
/// lead, the first and last msec it draws, and the codes of the reasons of what
/// it shows that needs a look, ';'-separated in code order.
std::string formatPagesCsv(const DoubtfulReview& review, int32_t recordSeconds);

}  // namespace tracemark
