#pragma once
// A WFDB record of several segments, each a record of its own (or "~", a gap),
// in a fixed layout or in a variable one with a layout header.

#include <memory>
#include <string>

#include "recording/import/source_record.h"
#include "recording/import/wfdb_header.h"

namespace tracemark {

/// Opens the record of several segments that header describes; its files lie in folder.
Outcome<std::unique_ptr<SourceRecord>> openWfdbSegments(WfdbHeader header, const std::string& folder,
                                                        bool followLinks);

/// Opens the segment whose header is at headerPath: a record of one segment.
Outcome<std::unique_ptr<SourceRecord>> openWfdbSegment(const std::string& headerPath, bool followLinks);

}  // namespace tracemark
