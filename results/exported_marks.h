#pragma once
// The marks as the standard annotation files take them: one entry per mark of
// a lead at a whole sample, in time order, with its beat, delay and doubt.

#include <cstdint>
#include <string>
#include <vector>

#include "peaks/doubtful.h"

namespace tracemark {

struct ExportedMark {
    int32_t lead = 0;        // from 1
    int64_t sample = 0;      // counted from 0 at the recording's first line (time 1 msec)
    int32_t beat = kNoBeat;  // the beat the mark belongs to, kNoBeat if none
    float delayMs = 0;       // its time minus its beat's (0 without a beat)
    uint32_t reasons = kNotDoubtful;
};

/// The marks of the review ordered by sample, then lead. A mark at time t msec
/// lies at sample t - 1 (rounded to the nearest whole). Of several marks of one
/// lead at one sample only the first is kept (its reasons joined with the
/// others'); marks before the first sample are left out. leftOut counts both.
std::vector<ExportedMark> exportedMarks(const DoubtfulReview& review, int32_t& leftOut);

/// Each lead's name, from 1 to leadCount: the given label, or "lead N" where
/// there is none; control characters, tabs and line ends become blanks.
std::vector<std::string> exportLeadNames(const std::vector<std::string>& labels, int32_t leadCount);

}  // namespace tracemark
