#pragma once
// A WFDB record of one segment: its signal files, checked against the header
// when the record is opened, and read a piece at a time.

#include <memory>
#include <string>

#include "recording/import/source_record.h"
#include "recording/import/wfdb_header.h"

namespace tracemark {

/// Opens the record of one segment that header (read from headerPath) describes:
/// checks its signals' formats and files and that every file holds the frames
/// the header promises (counts them when it promises none).
Outcome<std::unique_ptr<SourceRecord>> openWfdbSignalFiles(WfdbHeader header, const std::string& headerPath,
                                                           bool followLinks);

}  // namespace tracemark
