#pragma once
// EDF/EDF+ and BDF/BDF+ read by the project's own code: the fixed header
// (checked as checkEdfHeader checks it), then only the chosen signals of only
// the data records a range touches, so a read costs the same wherever in the
// file it starts and holds no more than the samples asked for.
//
// Each signal keeps its own rate (samples per data record over the record's
// duration). In EDF+D the data records carry their start times in the
// annotation channel; the time between them is a gap, read as NaN.

#include <memory>
#include <string>

#include "recording/import/source_record.h"

namespace tracemark {

/// Opens the EDF or BDF file at path. Fails with one line on a damaged header,
/// a truncated file, or (EDF+D) data records without a readable start time or
/// out of order.
Outcome<std::unique_ptr<SourceRecord>> openEdfRecord(const std::string& path);

}  // namespace tracemark
